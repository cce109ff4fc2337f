// Reads a ".rsh" file and drives every operation over what it held: decoding, the editor's
// rows, the column operations and the controller file.
#include "controller/schedule/play_schedule.h"
#include "controller/schedule/schedule_editor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    PlaySchedule s;
    s.LoadScheduleText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < s.entryCount(); ++i) {
        (void)s.GetScheduleEntryFields(i);
        (void)s.DecodeScheduleEntry(i);
    }
    std::string bytes;
    (void)s.BuildScheduleFile(bytes);
    if (s.programCount() <= 4096) {
        const int n = s.programCount();
        ScheduleEditor ed(s, n);
        for (const auto& row : ed.rows())
            (void)ScheduleValuesFromRow(row, n);
        ed.accept();
        s.InsertProgramColumn(n / 2, true);
        s.SwapProgramColumn(0, true);
        s.SwapProgramColumn(s.programCount() - 1, false);
        s.DeleteProgramColumn(0);
        (void)s.BuildScheduleFile(bytes);
    }
    return 0;
}
