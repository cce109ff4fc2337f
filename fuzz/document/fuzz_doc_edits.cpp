// The input is a playbill file followed by an edit script: the file's programs replace the
// selected program (when its structure allows), then each script byte pair selects an element
// and runs an edit. After every step the list must be well formed and the schedule's columns
// must match the programs.
#include "base/data_paths.h"
#include "playbill/document/prg_list_doc.h"
#include "playbill/playbill_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace lumivo;

namespace {

// A data folder with one screen, removed when the process ends.
struct Holder {
    // The per-process scratch folder that serves as the document's data folder; it lives as long
    // as the document.
    std::filesystem::path folder;
    std::unique_ptr<CPrgListDoc> doc;

    // The screen table with one 64 by 16 screen is saved before the document is built, so the
    // document created for screen 0 finds that screen in its data folder.
    Holder() {
        folder = std::filesystem::temp_directory_path() /
                 ("lumivo-fuzz-doc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        CScreenConfig table;
        tagScreenInfo screen{};
        screen.WIDTH = 64;
        screen.HEIGHT = 16;
        table.Append(screen, MakeResetCommInfo());
        table.Save(DataPaths{folder}.screenTable().string());
        DocumentServices services;
        services.dataFolder = folder;
        doc = std::make_unique<CPrgListDoc>(services, 0);
    }
    ~Holder() {
        // The document is destroyed first, so nothing in the folder still belongs to it when the
        // folder is removed.
        doc.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

CPrgListDoc& document() {
    // The static holder is built on the first run only and reused by every later run; its
    // destructor at process exit removes the folder.
    static Holder holder;
    return *holder.doc;
}

// Aborts if the list is malformed or empty, if the schedule's program count differs from the
// programs in the list, or if any schedule entry is invalid.
void check(const CPrgListDoc& doc) {
    if (!IsWellFormed(doc.List()) || doc.List().empty()) std::abort();
    if (doc.Schedule().programCount() != CountPrograms(doc.List())) std::abort();
    for (int i = 0; i < doc.Schedule().entryCount(); ++i)
        if (!doc.Schedule().IsValidEntry(i)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The script is the tail after the last "#!" marker (none: no script).
    size_t split = size;
    // Every match overwrites split, so the last marker wins: for "ab#!x#!yz", split is 5 and the
    // script is "yz". A marker in the final two bytes leaves an empty script.
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == '#' && data[i + 1] == '!') split = i;
    CPrgListDoc& doc = document();
    // Every run starts from a new document, then gets a schedule of one program with one entry
    // holding a single true flag.
    doc.OnNewDocument();
    PlaySchedule& s = doc.Schedule();
    s.SetProgramCount(1);
    s.AddScheduleEntry('1', "+0123456", ScheduleDate{2024, 1, 1}, ScheduleDate{2099, 12, 31},
                       ScheduleTime{}, ScheduleTime{}, std::vector<bool>{true});
    PlayList loaded;
    // The read result is not checked, so loaded may be empty or only partly filled.
    ReadPlaybill(std::span<const uint8_t>(data, split), loaded, PlaybillReadOptions{});
    doc.Select(0);
    doc.ReplaceProgramWithList(loaded);
    check(doc);
    // Bytes are taken in pairs; an odd trailing byte is ignored.
    for (size_t i = split + 2; i + 1 < size; i += 2) {
        const int n = static_cast<int>(doc.List().size());
        // The selection runs from -1 to n, one past each end: with n = 3, byte 7 gives 7 % 5 - 1 =
        // 1.
        doc.Select(static_cast<int>(data[i] % (n + 2)) - 1);
        // The high nibble is the argument, 0 to 15; the low nibble picks the edit, and 14 and 15
        // only re-run the check.
        const int arg = data[i + 1] >> 4;
        switch (data[i + 1] & 15) {
        case 0:
            doc.RunCommand(EditCommand::AddProgram);
            break;
        case 1:
            doc.RunCommand(EditCommand::AddWindow);
            break;
        case 2:
            doc.RunCommand(EditCommand::AddItem);
            break;
        case 3:
            doc.RunCommand(EditCommand::Delete);
            break;
        case 4:
            doc.RunCommand(EditCommand::MoveUp);
            break;
        case 5:
            doc.RunCommand(EditCommand::MoveDown);
            break;
        case 6:
            doc.SetWindowCount(arg, nullptr);
            break;
        case 7:
            doc.CopyProgramFrom(arg, (arg & 1) != 0);
            break;
        case 8:
            doc.ChangeItemKind(static_cast<ActType>(arg), "/x/a.png");
            break;
        case 9:
            // The level runs from 2 to 5 and the index from -1 to 14.
            doc.AddElement(static_cast<PrgLevel>(2 + arg % 4), arg - 1,
                           (arg & 1) != 0 ? Selecting::Select : Selecting::Keep);
            break;
        case 10:
            doc.DeleteElement(arg, ContentRelease::Release,
                              (arg & 1) != 0 ? Selecting::Select : Selecting::Keep);
            break;
        case 11:
            doc.ReplaceProgramWithList(loaded);
            break;
        case 12:
            doc.SelectNthWindow(arg);
            break;
        case 13:
            doc.AddMediaItems({"/x/a.txt", "/x/b"});
            break;
        default:
            break;
        }
        check(doc);
    }
    return 0;
}
