// Every decoder of the controller files over the same bytes: program data files with their
// records and blocks, program lists, timed-play tables, packs (and the programs inside) and
// schedule files.
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/files/schedule_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void program(std::string_view bytes) {
    using namespace lumivo::ctl;
    const ProgramDataResult r = DecodeProgramDataFile(bytes);
    if (!r.ok) return;
    for (const RecordBytes& rec : r.program.records)
        (void)DescribeRecord(rec);
    for (std::size_t i = 0; i < r.program.index.size(); ++i) {
        const std::string_view block = BlockBytes(bytes, r.program, i);
        if (const auto planes = DecodePlanesBlock(block, r.program.color);
            planes && planes->pages > 0) {
            (void)PlanesPageRgb(block, r.program.color, 0);
            (void)PlanesPageRgb(block, r.program.color, planes->pages - 1);
        }
        (void)DecodePlanarAnimBlock(block);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo::ctl;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    program(bytes);
    (void)DecodeProgramList(bytes);
    (void)DecodeTimedPlayTable(bytes);
    (void)DecodeScheduleFile(bytes);
    if (const auto pack = DecodePack(bytes); pack.ok)
        for (const PackMember& m : pack.value.members)
            program(bytes.substr(m.offset, m.size));
    return 0;
}
