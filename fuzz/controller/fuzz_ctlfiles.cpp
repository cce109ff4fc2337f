// Every decoder of the controller files over the same bytes: program data files with their
// records and blocks, program lists, timed-play tables, packs (and the programs inside) and
// schedule files; the animations carried in kind-11 blocks through the animation reader, as
// lumivo-cli inspect reads them.
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/files/schedule_decoder.h"
#include "render/anx/anx.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void animation(std::string_view block) {
    if (block.substr(0, 4) == "ANX:") return;
    lumivo::anx::Reader r;
    const auto* data = reinterpret_cast<const uint8_t*>(block.data());
    if (!r.loadBytes({data, block.size()}) || r.frameCount() == 0) return;
    lumivo::Surface frame;
    uint32_t delay = 0;
    (void)r.frame(0, frame, delay);
    (void)r.frame(r.frameCount() - 1, frame, delay);
}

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
        if (r.program.index[i].kind == kRecAnimation) animation(block);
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
