/*
 * Makes the controller files of one screen from its play list. MakeScreenData loads the list and
 * refuses it when media files are missing. It then calls BuildControllerFiles, which walks the
 * list's program, area and actor items in order. In a run folder that function writes each
 * program's data file, the program list, the timed-play table and the external-file list, then
 * moves the set into the disk folder with moveSetIn. Program files with identical bytes share one
 * name, after which the schedule file is written and the caller's sink gets the packed result.
 */
#include "controller/make/screen_data_maker.h"

#include "base/data_paths.h"
#include "base/file_access.h"
#include "base/ini_store.h"
#include "base/texts.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/make/conversion_log.h"
#include "controller/make/coverage.h"
#include "controller/make/item_converters.h"
#include "controller/schedule/play_schedule.h"
#include "playbill/playbill_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumivo::make {

namespace fs = std::filesystem;

namespace {

// Four lowercase hex digits of the low 16 bits, e.g. 10 gives "000a" and 0x10005 gives "0005";
// used in file and folder names.
std::string hex4(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}

void notify(const MakeOptions& o, int code, int64_t value, int64_t total, std::string text = {}) {
    if (o.sink) o.sink->notify({code, value, total, std::move(text)});
}

bool mediaKind(uint16_t kind) {
    return kind == ACT_IMAGE || kind == ACT_TEXTFILE || kind == ACT_OFFICE || kind == ACT_MOVIE ||
           kind == ACT_GIF;
}

// The program being made.
struct OpenProgram {
    int ordinal = 0;
    ctl::ProgramData data;
    ctl::ListEntry entry;
};

// A file of the run's own folder: nobody else looks there and the set is flushed to the disk
// as a whole before it is moved in, so each file is written plainly.
Status writeRunFile(const fs::path& file, std::string_view bytes) {
    // O_NOFOLLOW makes open fail when the name is a symbolic link; the fchmod that follows sets
    // kSharedFileMode exactly, since the mode given to open is narrowed by the umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          kSharedFileMode);
    if (fd < 0)
        return Status::failure("cannot create " + file.string() + ": " + std::strerror(errno),
                               errno);
    ::fchmod(fd, kSharedFileMode);
    std::size_t done = 0;
    // Loops because write may store fewer bytes than asked; an interrupted call is retried, and a
    // zero or failed write closes the file and returns an error.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            return Status::failure("cannot write " + file.string() + ": " + std::strerror(e), e);
        }
        done += static_cast<std::size_t>(n);
    }
    // An error from close counts as a write failure too.
    if (::close(fd) != 0)
        return Status::failure("cannot write " + file.string() + ": " + std::strerror(errno),
                               errno);
    return Status::success();
}

// Flushes everything written into `folder`'s file system, then `folder` itself.
bool syncFolder(const fs::path& folder, bool wholeFileSystem) {
    // With wholeFileSystem, syncfs flushes every file of the file system holding the folder;
    // otherwise fsync flushes just the folder's own entries, such as renames made into it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = (wholeFileSystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
    ::close(fd);
    return ok;
}

// Files of this screen in the disk folder that a new set replaces.
bool belongsToScreen(const std::string& name, int id) {
    // For id 3 this matches "0003.lpp", "0003.lpt", "0003.log", and 12-character names that begin
    // with "0003" and end in ".lpb" or ".lpm", such as "0003abcd.lpb".
    const std::string s = hex4(id);
    if (name == s + ".lpp" || name == s + ".lpt" || name == s + ".log") return true;
    if (name.size() == 12 && name.compare(0, 4, s) == 0) {
        const std::string ext = name.substr(8);
        return ext == ".lpb" || ext == ".lpm";
    }
    return false;
}

int g_failMove = 0; // for tests: the nth move from now fails

bool moveFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // A positive count is decremented on each move, and the move that brings it to 0 fails: after
    // failNthMoveForTests(2) the first move goes through and the second fails; with 0 no move
    // fails.
    if (g_failMove > 0 && --g_failMove == 0) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    fs::rename(from, to, ec);
    return !ec;
}

// Moves the finished set into the disk folder: every file but the program list first (the files
// they replace, and the old set's files the new one does not have, are put aside), the program
// list last, so the set looks whole only once it is. When a move fails, what was put aside comes
// back and the previous set stays as it was.
bool moveSetIn(const fs::path& out, const fs::path& disk, int id, std::string& error) {
    std::error_code ec;
    std::vector<std::string> names;
    // The names are listed before the aside folder is made inside out, so "~previous" is never
    // among the files moved in.
    for (const auto& e : fs::directory_iterator(out, ec))
        names.push_back(e.path().filename().string());
    if (ec) {
        error = "cannot read " + out.string() + ": " + ec.message();
        return false;
    }
    // Flushing the whole file system first puts the new files on the disk before the renames make
    // them visible.
    if (!syncFolder(out, true)) {
        error = "cannot flush " + out.string() + " to the disk";
        return false;
    }
    const fs::path aside = out / "~previous";
    // create_directory returns false without an error when the folder already exists, which is
    // accepted; the folder lies inside out, so the run's cleanup later removes it along with the
    // replaced files.
    if (!fs::create_directory(aside, ec) && ec) {
        error = "cannot create " + aside.string() + ": " + ec.message();
        return false;
    }
    std::vector<std::string> moved, putAside;
    // Removes the new files already moved in before renaming the put-aside ones back, since both
    // use the same names; it returns false so each failure site can return its result.
    auto undo = [&](const std::string& why) {
        error = why;
        std::error_code e;
        for (const std::string& n : moved)
            fs::remove(disk / n, e);
        for (const std::string& n : putAside)
            fs::rename(aside / n, disk / n, e);
        return false;
    };
    auto present = [&](const fs::path& p) {
        std::error_code e;
        // symlink_status counts a link as present even when its target is missing.
        return fs::exists(fs::symlink_status(p, e));
    };
    const std::string lpp = ctl::ProgramListName(id);
    for (const std::string& n : names) {
        if (n == lpp) continue;
        // An existing file of the same name is moved aside rather than overwritten, so undo can
        // bring it back.
        if (present(disk / n)) {
            if (!moveFile(disk / n, aside / n, ec))
                return undo("cannot replace " + (disk / n).string() + ": " + ec.message());
            putAside.push_back(n);
        }
        if (!moveFile(out / n, disk / n, ec))
            return undo("cannot move " + n + " into " + disk.string() + ": " + ec.message());
        moved.push_back(n);
    }
    std::vector<std::string> stale;
    // Only names that belongsToScreen matches are considered, so other screens' files in the
    // shared folder stay; the program list is left out because the final rename replaces it.
    for (const auto& e : fs::directory_iterator(disk, ec)) {
        const std::string n = e.path().filename().string();
        if (belongsToScreen(n, id) && n != lpp &&
            std::find(names.begin(), names.end(), n) == names.end())
            stale.push_back(n);
    }
    for (const std::string& n : stale) {
        if (!moveFile(disk / n, aside / n, ec))
            return undo("cannot remove " + (disk / n).string() + ": " + ec.message());
        putAside.push_back(n);
    }
    // The program list is moved only when the run wrote one; this rename is the step after which
    // the new set is in place.
    if (std::find(names.begin(), names.end(), lpp) != names.end() &&
        !moveFile(out / lpp, disk / lpp, ec))
        return undo("cannot move " + lpp + " into " + disk.string() + ": " + ec.message());
    syncFolder(disk, false);
    return true;
}

} // namespace

void failNthMoveForTests(int n) {
    g_failMove = n;
}

MakeOptions MakeOptionsFromSettings(const fs::path& dataFolder) {
    MakeOptions o;
    o.dataFolder = dataFolder;
    const IniStore settings(DataPaths{dataFolder}.settingsFile());
    // Missing keys leave packing off and video conversion on.
    o.packProgramFiles = settings.GetInt("CUSTOM", "Pack Program Files", 0) != 0;
    o.convertVideo = settings.GetInt("CUSTOM", "Convert Video", 1) != 0;
    return o;
}

ScreenDataMaker SetUpMaker(const tagScreenInfo& screen, const tagCommInfo& comm,
                           const fs::path& dataFolder) {
    ScreenDataMaker m;
    m.screenId = screen.NUMBER;
    // Only the low byte of the screen's colour is kept; rotate is 1 when the communication info's
    // SPECIAL text starts with 'r', and 0 otherwise.
    m.color = static_cast<uint8_t>(screen.COLOR & 0xFF);
    m.rotate = comm.SPECIAL && !comm.SPECIAL->empty() && comm.SPECIAL->front() == 'r' ? 1 : 0;
    m.width = screen.WIDTH;
    m.height = screen.HEIGHT;
    m.model = screen.MODEL;
    m.family = static_cast<uint16_t>(ctl::ModelFamily(screen.MODEL));
    m.workFolder = DataPaths{dataFolder}.workFolder();
    m.diskFolder = m.workFolder / "a32sd";
    // The run folder is named after the screen, e.g. screen 5 writes into "a32sd~0005", beside the
    // disk folder "a32sd" in the same work folder.
    m.outFolder = m.workFolder / ("a32sd~" + hex4(m.screenId));
    return m;
}

std::vector<std::string> MissingMediaFiles(const PlayList& list) {
    std::vector<std::string> missing;
    for (const tagPrgItem& e : list) {
        if (e.level != LEVEL_ACTOR || !mediaKind(e.actor.ACTTYPE)) continue;
        const std::string media(FieldText(e.actor.MEDIA));
        std::error_code ec;
        // An empty MEDIA field is not counted; a path that is a folder or cannot be checked counts
        // as missing, like an absent one.
        if (!media.empty() && !fs::is_regular_file(media, ec)) missing.push_back(media);
    }
    return missing;
}

bool ListCoversTheWeek(const PlayList& list) {
    // Each program contributes its three TIMESCH words; the check's answer decides between
    // kMadeAll and kMadeWithGaps in MakeScreenData.
    std::vector<ProgramPeriod> periods;
    for (const tagPrgItem& e : list)
        if (e.level == LEVEL_PROGRAM)
            periods.push_back({e.program.TIMESCH[0], e.program.TIMESCH[1], e.program.TIMESCH[2]});
    return CoverageCheck(periods);
}

int BuildControllerFiles(ScreenDataMaker& maker, const PlayList& list, const MakeOptions& options,
                         MakeReport* report) {
    std::string ignored;
    std::string& error = report ? report->error : ignored;
    // IDs of 0 and above 254 are refused before anything is created.
    if (maker.screenId == 0 || maker.screenId > 254) {
        error = "screen ID " + std::to_string(maker.screenId) + " is outside 1-254";
        return 0;
    }
    for (const fs::path& folder : {maker.workFolder, maker.diskFolder}) {
        if (!makeSharedFolder(folder)) {
            error = LocalText(text::kCantCreateWorkingFolder) + " " + folder.string();
            notify(options, kMakeMessage, 0, 0, error);
            return 0;
        }
    }
    std::error_code ec;
    // Leftovers from an earlier run for this screen are removed so the set holds only this run's
    // files.
    fs::remove_all(maker.outFolder, ec);
    if (!makeSharedFolder(maker.outFolder)) {
        error = LocalText(text::kCantCreateWorkingFolder) + " " + maker.outFolder.string();
        notify(options, kMakeMessage, 0, 0, error);
        return 0;
    }
    // Whatever happens below, the run's own folder does not outlive it.
    struct Cleanup {
        fs::path folder;
        // Runs on every return below, also after moveSetIn, so the "~previous" folder with the
        // replaced files is removed too.
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(folder, e);
        }
    } cleanup{maker.outFolder};

    maker.referencedVideos.clear();
    ConversionLog log(maker.workFolder / ("_av" + hex4(maker.screenId)));
    // The conversion log is read only when there are items to convert.
    if (!list.empty()) log.load();

    ConvertContext ctx;
    ctx.screenId = maker.screenId;
    ctx.color = maker.color;
    ctx.model = maker.model;
    ctx.width = maker.width;
    ctx.height = maker.height;
    ctx.outFolder = maker.outFolder;
    ctx.diskFolder = maker.diskFolder;
    ctx.workFolder = maker.workFolder;
    ctx.conversionFolder = log.folder();
    ctx.convertVideo = options.convertVideo;
    ctx.dpi = options.dpi;
    ctx.maxPages = options.maxPagesPerItem;
    ctx.log = &log;

    // The program count drives the progress totals and the list header.
    const int programs = static_cast<int>(std::count_if(
        list.begin(), list.end(), [](const tagPrgItem& e) { return e.level == LEVEL_PROGRAM; }));
    std::vector<ctl::ListEntry> entries;
    std::vector<ctl::TimedEntry> timed;
    // Files written so far by size and a quick hash; the MD5 is taken only of files that could be
    // the same, which gives the same answer as comparing every file's MD5.
    struct Written {
        std::string name;
        std::string md5;
    };
    // Keyed by size and std::hash of the bytes; a bucket's first file keeps an empty md5, which is
    // computed from its file only once another file lands in the same bucket.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<Written>> written;
    std::optional<OpenProgram> open;
    int areaWidth = 0, areaHeight = 0;
    uint8_t border = 0;
    bool failed = false;

    auto finish = [&]() {
        if (!open) return;
        const std::string bytes = ctl::BuildProgramDataFile(open->data);
        if (Status s = writeRunFile(maker.outFolder / open->entry.name, bytes); !s) {
            error = s.error;
            failed = true;
        }
        // The new file is already written at this point; when an earlier file has the same MD5,
        // the list entry names that earlier file instead and the new name is not added to the
        // bucket.
        auto& alike = written[{bytes.size(), std::hash<std::string_view>{}(bytes)}];
        std::string md5;
        bool duplicate = false;
        if (!alike.empty()) {
            md5 = Md5Hex(bytes);
            for (Written& w : alike) {
                if (w.md5.empty()) w.md5 = Md5OfFile(maker.outFolder / w.name);
                if (w.md5 == md5) {
                    open->entry.name = w.name;
                    duplicate = true;
                    break;
                }
            }
        }
        if (!duplicate) alike.push_back({open->entry.name, md5});
        entries.push_back(open->entry);
        // Progress reports the program's 1-based number out of the total, e.g. 3 of 7 after the
        // third program.
        notify(options, kMakeProgress, open->ordinal + 1, programs);
        open.reset();
    };

    // Starts at -1 so the first program gets ordinal 0. Items before the first program, areas with
    // no program open and actors before any window are skipped.
    int ordinal = -1;
    for (const tagPrgItem& e : list) {
        if (failed) break;
        if (e.level == LEVEL_PROGRAM) {
            // Closes the previous program before starting the next one.
            finish();
            ++ordinal;
            open.emplace();
            open->ordinal = ordinal;
            ctl::ProgramData& d = open->data;
            d.loopCount = e.program.LOOPCNT;
            d.playTime = e.program.PLAYTIME;
            d.screenWidth = maker.width;
            d.screenHeight = maker.height;
            d.color = maker.color;
            d.namesBackground = !FieldText(e.program.BACKGRD).empty();
            if (d.namesBackground) d.background = BackgroundBlock(e, ctx);
            open->entry = {ctl::ProgramDataName(maker.screenId, ordinal),
                           static_cast<uint16_t>(ordinal), 0};
            // A program whose first TIMESCH word has bit 0x100 set goes into the timed-play table
            // with that word's low byte and the other two words.
            if (e.program.TIMESCH[0] & 0x100)
                timed.push_back({static_cast<uint16_t>(ordinal),
                                 static_cast<uint8_t>(e.program.TIMESCH[0] & 0xFF),
                                 e.program.TIMESCH[1], e.program.TIMESCH[2]});
            ctx.programOrdinal = ordinal;
            // Item blocks are numbered per program and start after the background block when there
            // is one.
            ctx.nextDataIndex = d.namesBackground ? 1 : 0;
        } else if (e.level == LEVEL_AREA && open) {
            ctl::WindowRecord w;
            // The window ordinal is the program's window count so far, kept to one byte, so it
            // wraps after 256 windows.
            w.ordinal = static_cast<uint8_t>(open->data.windows.size() & 0xFF);
            w.waitType = e.area.WAITTYPE;
            w.left = static_cast<uint16_t>(e.area.LEFT);
            w.top = static_cast<uint16_t>(e.area.TOP);
            w.width = e.area.WIDTH;
            w.height = e.area.HEIGHT;
            // Counts 16 for each record already in the program across all its windows, e.g. 5
            // earlier records give 80.
            w.firstRecordOffset = static_cast<uint32_t>(16 * open->data.records.size());
            open->data.windows.push_back(w);
            ++open->entry.windows;
            // This area's size and border apply to every actor until the next area.
            areaWidth = e.area.WIDTH;
            areaHeight = e.area.HEIGHT;
            border = e.area.BORDER;
            ctx.windowOrdinal = w.ordinal;
        } else if (e.level == LEVEL_ACTOR && open && !open->data.windows.empty()) {
            auto record = ConvertItem(e, areaWidth, areaHeight, border, ctx);
            if (!record) continue;
            // Once the index reaches kNoBlock the record keeps no data block, so no block ever
            // gets that index; the record itself is still added.
            if (record->block && ctx.nextDataIndex >= ctl::kNoBlock) record->block.reset();
            if (record->block) ++ctx.nextDataIndex;
            open->data.records.push_back(std::move(*record));
            ++open->data.windows.back().itemCount;
        }
    }
    // Finishes the last program; a write failure in any finish ends the run with 0.
    finish();
    if (failed) return 0;

    // The header's program count is capped at 0xFFFF.
    const ctl::ListHeader header{static_cast<uint16_t>(std::min(programs, 0xFFFF)), maker.width,
                                 maker.height, maker.color, maker.rotate};
    if (Status s = writeRunFile(maker.outFolder / ctl::ProgramListName(maker.screenId),
                                ctl::BuildProgramList(header, entries));
        !s) {
        error = s.error;
        return 0;
    }
    // The timed-play table is written only when some program is timed, and the external list only
    // when converters added lines, each ended with CR LF.
    if (!timed.empty())
        if (Status s = writeRunFile(maker.outFolder / ctl::TimedPlayName(maker.screenId),
                                    ctl::BuildTimedPlayTable(timed));
            !s) {
            error = s.error;
            return 0;
        }
    if (!ctx.externalFiles.empty()) {
        std::string lines;
        for (const std::string& f : ctx.externalFiles)
            lines += f + "\r\n";
        if (Status s = writeRunFile(maker.outFolder / ctl::ExternalListName(maker.screenId), lines);
            !s) {
            error = s.error;
            return 0;
        }
    }
    // The videos this run referenced are kept on the maker and passed to cleanFolder.
    maker.referencedVideos = ctx.referencedVideos;
    log.cleanFolder(maker.referencedVideos);
    // Packing happens in the run folder before the move, so the packed files are what moves in.
    if (options.packProgramFiles)
        ctl::PackProgramFiles(maker.outFolder / ctl::ProgramListName(maker.screenId),
                              ctl::kMaxPackBytes, ctl::kMaxPackFiles);
    // Any failure before this point leaves the disk folder as it was.
    if (!moveSetIn(maker.outFolder, maker.diskFolder, maker.screenId, error)) return 0;
    return 1;
}

int MakeScreenData(const tagScreenInfo& screen, const tagCommInfo& comm, const MakeOptions& options,
                   MakeReport* report) {
    MakeReport local;
    MakeReport& r = report ? *report : local;
    notify(options, kMakeNotice, 0, 0);
    ScreenDataMaker maker = SetUpMaker(screen, comm, options.dataFolder);
    r.diskFolder = maker.diskFolder;
    // Runs on every return. It lists the screen's files in the disk folder, which after a failure
    // are the previous set's. It notifies with the screen index in the high 16 bits and the result
    // in the low 16, e.g. index 3 and result 2 give 196610.
    auto end = [&](int result) {
        r.files = ctl::CollectScreenFiles(maker.diskFolder, maker.screenId);
        notify(options, kMakeNotice, 2,
               (int64_t{options.screenIndex & 0xFFFF} << 16) | (result & 0xFFFF));
        return result;
    };

    const std::string path = WorkingFilePath(screen, options.dataFolder);
    // An empty working path means the screen is not of a controller type.
    if (path.empty()) {
        r.error = "screen " + std::to_string(screen.NUMBER) + " is not of a controller type";
        return end(kNotMade);
    }
    PlayList list;
    if (LoadListFromFile(path, list, &screen, nullptr, &r.error) != 1) return end(kNotMade);
    r.missingMedia = MissingMediaFiles(list);
    if (!r.missingMedia.empty()) {
        // For three missing files the message reads "missing media file <first> and 2 more".
        r.error = "missing media file " + r.missingMedia.front();
        if (r.missingMedia.size() > 1)
            r.error += " and " + std::to_string(r.missingMedia.size() - 1) + " more";
        return end(kNotMade);
    }
    if (BuildControllerFiles(maker, list, options, &r) == 0) return end(kNotMade);
    int result = kMadeAll;
    // Gaps do not stop the run: the files are already made and moved in, and only the result and
    // message change.
    if (!ListCoversTheWeek(list)) {
        result = kMadeWithGaps;
        r.error = LocalText(text::kNoProgramToPlay);
    }
    // The schedule file goes straight into the disk folder once the set is in place.
    PlaySchedule schedule;
    schedule.LoadSchedule(SchedulePath(path));
    std::string scheduleError;
    schedule.WriteScheduleFile(maker.diskFolder / ctl::ScheduleFileName(maker.screenId),
                               &scheduleError);
    FreeContentBlocks(list);
    return end(result);
}

} // namespace lumivo::make
