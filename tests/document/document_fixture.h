#pragma once
// A data folder with a screen table, and a document over it.
#include "playbill/document/prg_list_doc.h"
#include "support/test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace lumivo::test {

struct ScreenSpec {
    std::uint8_t number = 1;
    std::uint16_t width = 128;
    std::uint16_t height = 64;
    std::uint16_t type = 6;
    std::uint16_t color = 119;
    const char* name = "";
};

// Records the messages the document shows.
struct RecordingSink : MessageSink {
    std::vector<std::string> texts;
    void showMessage(std::string_view text, std::string_view, MessageIcon) override {
        texts.emplace_back(text);
    }
};

struct CountingPreview : PreviewControl {
    int stops = 0;
    int prepared = 0;
    bool previewing = false;
    void StopPreview() override { ++stops; }
    bool IsPreviewing() const override { return previewing; }
    void PrepareScreen(int, const tagScreenInfo&, const tagCommInfo&) override { ++prepared; }
};

CScreenConfig makeTable(const std::vector<ScreenSpec>& specs);
void writeScreenTable(const TempDir& dir, const std::vector<ScreenSpec>& specs);

using Screens = std::vector<ScreenSpec>;

class DocFixture {
public:
    explicit DocFixture(const Screens& specs = {ScreenSpec{}}, int start = 0);
    std::unique_ptr<CPrgListDoc> reopen(int start = 0);

    TempDir dir;
    RecordingSink sink;
    CountingPreview preview;
    std::unique_ptr<CPrgListDoc> doc;
};

// Level letters of the list: "PWIIWI..." (P program, W window, I item).
std::string shape(const PlayList& list);
// The program characters of schedule entry 0.
std::string columns(const PlaySchedule& s, int entry = 0);
// Gives the schedule one entry with the program characters.
void giveSchedule(CPrgListDoc& doc, std::string_view programs);

} // namespace lumivo::test
