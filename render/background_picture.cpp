// Program backgrounds are read with Qt's image readers (BMP, JPEG, GIF, PNG, TIFF).
#include "preview/player/play_engine.h"
#include "render/picture_io.h"

namespace lumivo {

bool loadBackgroundPicture(const tagPrgItem& program, Surface& out) {
    if (program.level != LEVEL_PROGRAM) return false;
    const std::string path(FieldText(program.program.BACKGRD));
    if (path.empty()) return false;
    Surface picture;
    if (!readPicture(path, picture)) return false;
    const int mode = program.program.SHOWMODE > 3 ? 0 : program.program.SHOWMODE;
    fitPicture(picture, out, mode, false);
    return true;
}

} // namespace lumivo
