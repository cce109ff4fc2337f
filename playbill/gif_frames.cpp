#include "playbill/prg_item.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {

// Walks the GIF's records with giflib without decoding pixels; stops after `limit` frames.
int CountGifFrames(const std::string& path, int limit) {
    // Only a regular file: a FIFO or a device named as media must not block or run on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileHandle(fd, &error); // closes fd, also on failure
    if (!gif) return 0;
    int frames = 0;
    bool done = false;
    while (!done && frames < limit) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                done = true;
                break;
            }
            ++frames;
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) {
                done = true;
                break;
            }
            while (block) {
                if (DGifGetCodeNext(gif, &block) != GIF_OK) {
                    done = true;
                    break;
                }
            }
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
                done = true;
                break;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    done = true;
                    break;
                }
            }
            break;
        }
        default:
            done = true; // terminator or a broken file
            break;
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

} // namespace lumivo
