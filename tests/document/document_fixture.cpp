/*
 * Builds the test setup for the playbill document. makeTable and writeScreenTable turn ScreenSpec
 * values into a screen table saved in a temporary folder. DocFixture opens a CPrgListDoc over that
 * folder with the recording message sink and preview stubs. shape, columns and giveSchedule read
 * and set the list and the schedule in a compact form.
 */
#include "document_fixture.h"

#include "base/data_paths.h"
#include "screens/models.h"

#include <cstring>

namespace lumivo::test {

CScreenConfig makeTable(const std::vector<ScreenSpec>& specs) {
    CScreenConfig table;
    for (const auto& s : specs) {
        tagScreenInfo info{};
        info.NUMBER = s.number;
        info.WIDTH = s.width;
        info.HEIGHT = s.height;
        info.TYPE = s.type;
        info.COLOR = s.color;
        // Only the one screen type gets its own model; every other type falls back to the other
        // model.
        info.MODEL = s.type == kScreenTypeKestrelF ? kModelKestrelF : kModelKestrelE;
        SetFieldText(info.SCRNAME, s.name);
        table.Append(info, MakeResetCommInfo());
    }
    return table;
}

void writeScreenTable(const TempDir& dir, const std::vector<ScreenSpec>& specs) {
    CScreenConfig table = makeTable(specs);
    table.Save(DataPaths{dir.path()}.screenTable().string());
}

DocFixture::DocFixture(const Screens& specs, int start) {
    // An empty spec list writes no table. If the document then reports no screens, reopen takes
    // its OnNewDocument branch.
    if (!specs.empty()) writeScreenTable(dir, specs);
    doc = reopen(start);
}

std::unique_ptr<CPrgListDoc> DocFixture::reopen(int start) {
    DocumentServices services;
    services.dataFolder = dir.path();
    // services carries the addresses of the fixture's own members, so the fixture must stay alive
    // as long as the document can use them.
    services.messages = &sink;
    services.preview = &preview;
    auto d = std::make_unique<CPrgListDoc>(services, start);
    if (d->ScreenCount() > 0)
        d->SwitchScreen(d->CurrentScreenIndex());
    else
        d->OnNewDocument();
    return d;
}

std::string shape(const PlayList& list) {
    std::string s;
    for (const auto& e : list)
        s.push_back("?SPWI"[std::min(std::max(e.level, 0), 4)]);
    return s;
}

std::string columns(const PlaySchedule& s, int entry) {
    const auto f = s.GetScheduleEntryFields(entry);
    return f ? f->programs : "<invalid>";
}

void giveSchedule(CPrgListDoc& doc, std::string_view programs) {
    PlaySchedule& s = doc.Schedule();
    s.ClearSchedule();
    // There is one program column per character: only '1' turns a program on, and any other
    // character leaves it off.
    s.SetProgramCount(static_cast<int>(programs.size()));
    std::vector<bool> flags;
    for (char c : programs)
        flags.push_back(c == '1');
    s.AddScheduleEntry('0', "+0123456", ScheduleDate{2024, 1, 1}, ScheduleDate{2099, 12, 31},
                       ScheduleTime{}, ScheduleTime{}, flags);
}

} // namespace lumivo::test
