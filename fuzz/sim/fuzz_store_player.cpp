// The simulator's render of a store over the same bytes as a program data file, as a pack, as
// the schedule and as the timed-play table: every record turned into a play item, every carried
// picture, frame and GIF decoded, and the programs chosen for an instant.
#include "../file_path.h"
#include "controller/files/program_list.h"
#include "sim/render/play_times.h"
#include "sim/render/store_player.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    namespace fs = std::filesystem;
    static const fs::path store = [] {
        const fs::path dir = fuzz::scratchFolder() / "store";
        fs::create_directories(dir);
        fs::create_directories(fuzz::scratchFolder() / "work");
        ctl::ListHeader header;
        header.programs = 3;
        header.width = 128;
        header.height = 64;
        header.color = 119;
        const std::string list =
            ctl::BuildProgramList(header, {{"a.lpb", 0, 0}, {"b.lpm", 1, 0}, {"b.lpm", 2, 1}});
        const std::string path = (dir / "playbill.lpp").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(list.data(), 1, list.size(), f) != list.size() || std::fclose(f) != 0)
            std::abort();
        return dir;
    }();
    static const uint8_t none = 0;
    if (size == 0) data = &none; // an empty input may come as a null pointer
    for (const char* name :
         {"store/a.lpb", "store/b.lpm", "store/playbill.rsf", "store/playbill.lpt"})
        fuzz::inputFile(name, data, size);

    DateTime now;
    now.year = 2024;
    now.month = 5;
    now.day = 6;
    now.hour = 7;
    now.minute = 8;
    const sim::StoreLoad loaded = sim::LoadStore(store, fuzz::scratchFolder() / "work", now);
    (void)loaded;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto schedule = ctl::DecodeScheduleFile(bytes); schedule.ok)
        (void)sim::ScheduledPrograms(schedule.file, 2000, now);
    if (const auto timed = ctl::DecodeTimedPlayTable(bytes); timed.ok)
        (void)sim::TimedPrograms(timed.value, 2000, now);
    return 0;
}
