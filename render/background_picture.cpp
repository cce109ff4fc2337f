// Program backgrounds for the player: the picture of BACKGRD fitted with the program's SHOWMODE.
#include "preview/player/play_engine.h"
#include "render/picture/picture_source.h"
#include "render/picture_io.h"

namespace lumivo {

bool loadBackgroundPicture(const tagPrgItem& program, Surface& out) {
    if (program.level != LEVEL_PROGRAM) return false;
    const std::string path = picture::mediaPathOf(program);
    if (!picture::extensionMatches(path, picture::kPictureExtensions)) return false;
    picture::DecodedPicture decoded;
    if (!picture::readPictureFile(path, decoded)) return false;
    const int mode = program.program.SHOWMODE > 3 ? 0 : program.program.SHOWMODE;
    fitPicture(decoded.image, out, mode, false);
    return true;
}

} // namespace lumivo
