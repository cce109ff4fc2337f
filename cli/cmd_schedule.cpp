// lumivo-cli schedule: the playing schedule beside a playbill (".rsh"), its entries, the
// controller schedule file and what plays at a given moment.
#include "app/folders.h"
#include "base/file_access.h"
#include "base/ini.h"
#include "cli/cli.h"
#include "controller/schedule/play_schedule.h"
#include "controller/schedule/programs_at.h"
#include "controller/schedule/schedule_editor.h"
#include "playbill/playbill_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// Reads, extends and evaluates playing schedules (.rsh), through four subcommands registered by
// setup: dump, add, rsf and at. loadExisting reads a whole .rsh file (bounded by kIniFileLimit)
// into a PlaySchedule, and scheduleJson prints its entries, decoded where possible. add fills
// ScheduleItemRules from the options, validates it, and passes the values through ScheduleEditor
// add and accept before SaveSchedule writes the file. at pairs the playbill's program elements
// with their time periods and asks ProgramsAt which of them play at the given moment. A malformed
// option throws Failure with exit code 2; other refusals throw a plain Failure.
std::string dateText(const ScheduleDate& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// The 48-byte buffer holds three full ints, so out-of-range values are printed whole rather than
// cut.
std::string timeText(const ScheduleTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// Reads exactly `count` decimal numbers separated by `sep`; false on anything else.
bool readNumbers(const std::string& text, char sep, int count, int* out) {
    // Each number takes at most 6 digits, so v always fits in an int, and no sign is read, so
    // values are never negative. A seventh digit, a missing separator or trailing text fails:
    // "12:30:05" with count 2 is false, with count 3 gives 12, 30 and 5.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != sep) return false;
            ++at;
        }
        const size_t start = at;
        long v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
            v = v * 10 + (text[at++] - '0');
        if (at == start) return false;
        out[i] = static_cast<int>(v);
    }
    return at == text.size();
}

// Only the form is checked here; month and day ranges are left to callers, as parseMoment does.
ScheduleDate parseDate(const std::string& text, const char* what) {
    int v[3];
    if (!readNumbers(text, '-', 3, v))
        throw Failure{std::string(what) + ": expected YYYY-MM-DD, got \"" + text + "\"", 2};
    return {v[0], v[1], v[2]};
}

ScheduleTime parseClock(const std::string& text, const char* what) {
    int v[3] = {0, 0, 0};
    // HH:MM is tried first, then HH:MM:SS; v starts zeroed and the three-number read overwrites
    // all three values, so seconds are 0 when left out.
    if (!readNumbers(text, ':', 2, v) && !readNumbers(text, ':', 3, v))
        throw Failure{std::string(what) + ": expected HH:MM, got \"" + text + "\"", 2};
    return {v[0], v[1], v[2]};
}

ScheduleDate today() {
    // The calendar date in local time at the moment of the call; localtime_r is the POSIX
    // re-entrant form.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Any read failure, a missing file included, is a Failure here, unlike in runAdd; the text read is
// handed whole to LoadScheduleText.
PlaySchedule loadExisting(const std::string& file) {
    std::string bytes;
    if (const Status read = readWholeFile(file, kIniFileLimit, bytes); !read)
        throw Failure{read.error};
    PlaySchedule s;
    s.LoadScheduleText(bytes);
    return s;
}

// Every stored entry is listed with its raw ITEM bytes; only entries that decode also carry their
// fields, the rest have valid set to false.
nlohmann::json scheduleJson(const PlaySchedule& s) {
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < s.entryCount(); ++i) {
        nlohmann::json e{{"index", i}, {"ITEM", bytesToJson(s.entries()[static_cast<size_t>(i)])}};
        const auto d = s.DecodeScheduleEntry(i);
        e["valid"] = d.has_value();
        if (d) {
            e["grade"] = d->grade;
            // The OR bit travels inside weekDays, so the weekDays value printed next still
            // contains it.
            e["relation"] = (d->weekDays & kWeekRelationOr) ? "OR" : "AND";
            e["weekDays"] = d->weekDays;
            e["week"] = ScheduleWeekText(d->weekDays);
            e["dateBegin"] = dateText(d->beginDate);
            e["dateEnd"] = dateText(d->endDate);
            e["timeBegin"] = timeText(d->beginTime);
            e["timeEnd"] = timeText(d->endTime);
            nlohmann::json programs = nlohmann::json::array();
            // programFlags holds one character per program column; '1' at position c means program
            // c + 1, e.g. "101" gives [1, 3].
            for (size_t c = 0; c < d->programFlags.size(); ++c)
                if (d->programFlags[c] == '1') programs.push_back(c + 1);
            e["programs"] = programs;
        }
        entries.push_back(std::move(e));
    }
    return {{"PRGCNT", s.programCount()},
            {"SCHCNT", s.entryCount()},
            {"ATTRIB", s.attrib()},
            {"entries", entries}};
}

// Raw option text; empty strings and a programCount of -1 mean not given, so the rules' defaults
// or the schedule's own column count stay.
struct AddOptions {
    std::string file;
    int grade = 0;
    std::string relation = "and";
    std::string days;
    std::string from, to, timeFrom, timeTo;
    std::string programs;
    int programCount = -1;
    std::string today;
    bool noPlayAll = false;
    bool playAll = false;
};

// Week days as digits 0 (Sunday) to 6, optionally separated by commas: "12345", "1,2,3".
uint8_t parseDays(const std::string& text) {
    // Bit d is set for digit d, so "135" gives 2 + 8 + 32 = 42; repeated digits are harmless and
    // "," alone gives 0.
    uint8_t bits = 0;
    for (char c : text) {
        if (c == ',' || c == ' ') continue;
        if (c < '0' || c > '6')
            throw Failure{"--days: expected week-day digits 0 (Sunday) to 6, got \"" + text + "\"",
                          2};
        bits |= static_cast<uint8_t>(1u << (c - '0'));
    }
    return bits;
}

void runAdd(const AddOptions& o, const Context& ctx) {
    PlaySchedule s;
    std::string bytes;
    // A missing file starts an empty schedule, which the final save creates.
    if (const Status read = readWholeFile(o.file, kIniFileLimit, bytes); read)
        s.LoadScheduleText(bytes);
    else if (read.errorNumber != ENOENT)
        throw Failure{read.error}; // never replace what could not be read

    // The program count sizes the program flags of the new entry and must be 1 to 65535.
    const int n = o.programCount >= 0 ? o.programCount : s.programCount();
    if (n <= 0) throw Failure{"the schedule has no program columns; give --program-count"};
    if (n > 65535) throw Failure{"--program-count: at most 65535 programs"};

    // The item dialog reads "Runsch Blank" for its program defaults and writes it back.
    const fs::path settingsFile = foldersOf(ctx).settingsFile();
    IniFile settings;
    settings.load(settingsFile);
    // The stored default seeds the rules' program choice; 0 is the fallback handed to getInt.
    const int blank = settings.getInt("CUSTOM", "Runsch Blank", 0);
    const ScheduleDate now = o.today.empty() ? today() : parseDate(o.today, "--today");
    ScheduleItemRules dlg = ScheduleItemRules::forAdd(n, now, blank);

    auto& v = dlg.values();
    if (o.grade < 0 || o.grade > 9) throw Failure{"--grade: 0 to 9", 2};
    v.grade = o.grade;
    if (o.days == "none")
        v.weekDays = 0;
    else if (!o.days.empty())
        v.weekDays = parseDays(o.days);
    // The OR bit is added on top of the week days just chosen; "and" leaves weekDays as it is.
    if (o.relation == "or" || o.relation == "OR")
        v.weekDays |= kWeekRelationOr;
    else if (o.relation != "and" && o.relation != "AND")
        throw Failure{"--relation: and or or", 2};
    if (!o.from.empty()) v.beginDate = parseDate(o.from, "--from");
    if (!o.to.empty()) v.endDate = parseDate(o.to, "--to");
    if (!o.timeFrom.empty()) v.beginTime = parseClock(o.timeFrom, "--time-from");
    if (!o.timeTo.empty()) v.endTime = parseClock(o.timeTo, "--time-to");
    // Times are kept to the minute: a --time-from of 08:15:40 is stored as 08:15:00.
    v.beginTime.second = v.endTime.second = 0;
    if (o.programs == "all") {
        dlg.selectAll();
    } else if (o.programs == "none") {
        dlg.unselectAll();
    } else if (!o.programs.empty()) {
        // Only digits, commas and spaces pass here; the numbers themselves are read against the
        // column count n by ReadScheduleProgramText.
        for (char c : o.programs)
            if (!(c >= '0' && c <= '9') && c != ',' && c != ' ')
                throw Failure{"--programs: numbers from 1 separated by commas, all or none", 2};
        v.programs = ReadScheduleProgramText(o.programs, n);
    }
    // Written back only when the rules hold a value different from the stored one; this happens
    // before validate, so it is stored even when the entry is then refused.
    if (dlg.runschBlankToStore() && *dlg.runschBlankToStore() != blank) {
        settings.setInt("CUSTOM", "Runsch Blank", *dlg.runschBlankToStore());
        settings.save(settingsFile);
    }
    // An empty message from the rules is replaced by a general one.
    const auto check = dlg.validate();
    if (!check.okEnabled)
        throw Failure{check.message.empty() ? "the item is not valid (check months, days, hours, "
                                              "minutes, the end year and the week days)"
                                            : check.message};

    ScheduleEditor editor(s, n);
    // Both flags may be given; --no-play-all is applied last, so it wins.
    if (o.playAll) editor.setPlayAll(true);
    if (o.noPlayAll) editor.setPlayAll(false);
    editor.add(dlg.values());
    editor.accept();
    std::string error;
    // SaveSchedule returns 0 on success; the JSON printed afterwards is the schedule as saved.
    if (s.SaveSchedule(o.file, &error) != 0) throw Failure{error};
    printJson(scheduleJson(s));
}

// Declared ahead because the at callback in setup names it.
void runAt(const std::string& rsh, const std::string& playbill, const std::string& time);

void setup(CLI::App& root, Context& ctx) {
    auto* cmd = root.add_subcommand("schedule", "playing schedules (.rsh files)");
    // Exactly one of dump, add, rsf or at must follow.
    cmd->require_subcommand(1);

    auto* dump = cmd->add_subcommand("dump", "show a schedule's entries as JSON");
    // Option targets are static so they still exist when the callbacks run after setup returns.
    static std::string dumpFile;
    dump->add_option("FILE", dumpFile, "the .rsh file")->required();
    dump->callback([] { printJson(scheduleJson(loadExisting(dumpFile))); });

    static AddOptions add;
    auto* a = cmd->add_subcommand("add", "add an entry, validated as the item dialog does");
    a->add_option("FILE", add.file, "the .rsh file (created when missing)")->required();
    a->add_option("--grade", add.grade, "0 to 9 (default 0)");
    a->add_option("--relation", add.relation, "and | or: how dates and week days combine");
    a->add_option("--days", add.days, "week days as digits 0 (Sunday) to 6 or none; default all");
    a->add_option("--from", add.from, "begin date YYYY-MM-DD (default today)");
    a->add_option("--to", add.to, "end date YYYY-MM-DD (default 2099-12-31)");
    a->add_option("--time-from", add.timeFrom, "HH:MM (default 00:00)");
    a->add_option("--time-to", add.timeTo, "HH:MM (default 00:00)");
    a->add_option("--programs", add.programs,
                  "program numbers from 1 (\"1,3\"), all or none; default per \"Runsch Blank\"");
    a->add_option("--program-count", add.programCount,
                  "programs of the play list (default: the schedule's)");
    a->add_option("--today", add.today, "the date taken as today (YYYY-MM-DD)");
    a->add_flag("--play-all", add.playAll, "play all programs during undefined times");
    a->add_flag("--no-play-all", add.noPlayAll, "play nothing during undefined times");
    a->callback([&ctx] { runAdd(add, ctx); });

    static std::string rsfIn, rsfOut;
    auto* rsf = cmd->add_subcommand("rsf", "write the controller schedule file");
    rsf->add_option("FILE", rsfIn, "the .rsh file")->required();
    rsf->add_option("OUT", rsfOut, "the controller schedule file to write")->required();
    rsf->callback([] {
        const PlaySchedule s = loadExisting(rsfIn);
        std::string bytes;
        // The bytes are built first to learn the status; each of the two limit statuses ends the
        // command before anything is written.
        const auto status = s.BuildScheduleFile(bytes);
        if (status == PlaySchedule::FileStatus::TooManyPrograms)
            throw Failure{"the schedule has " + std::to_string(s.programCount()) +
                          " program columns; a controller schedule file carries at most 1024"};
        if (status == PlaySchedule::FileStatus::TooManyEntries)
            throw Failure{"the schedule has more than 65535 entries"};
        std::string error;
        if (s.WriteScheduleFile(rsfOut, &error) != 0) throw Failure{error};
        // written is true only for the Written status; the built bytes are printed both as a
        // length and as hex.
        printJson({{"written", status == PlaySchedule::FileStatus::Written},
                   {"bytes", bytes.size()},
                   {"hex", hexEncode(bytes)}});
    });

    static std::string atRsh, atPlaybill, atTime;
    auto* at = cmd->add_subcommand("at", "which programs play at a moment");
    at->add_option("FILE", atRsh, "the .rsh file")->required();
    at->add_option("--playbill", atPlaybill, "the playbill the schedule belongs to")->required();
    at->add_option("--time", atTime, "\"YYYY-MM-DD HH:MM:SS\"")->required();
    at->callback([] { runAt(atRsh, atPlaybill, atTime); });
}

// "YYYY-MM-DD HH:MM:SS" (seconds may be left out).
ScheduleMoment parseMoment(const std::string& text) {
    // Split at the first space; the part before goes to parseDate and the rest to parseClock.
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) throw Failure{"--time: expected \"YYYY-MM-DD HH:MM:SS\"", 2};
    ScheduleMoment m{parseDate(text.substr(0, blank), "--time"),
                     parseClock(text.substr(blank + 1), "--time")};
    const ScheduleDate& d = m.date;
    const ScheduleTime& t = m.time;
    // Only digits get this far, so only upper bounds and zero values need testing; the day is
    // checked against 31 whatever the month.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        throw Failure{"--time: \"" + text + "\" is not a date and time", 2};
    return m;
}

const char* sourceText(ProgramsAtResult::Source s) {
    switch (s) {
    case ProgramsAtResult::Source::NoSchedule:
        return "no schedule";
    case ProgramsAtResult::Source::Entries:
        return "entries";
    case ProgramsAtResult::Source::UndefinedAll:
        return "undefined time, all programs";
    case ProgramsAtResult::Source::UndefinedNone:
        return "undefined time, no program";
    }
    // Reached only for a value outside the four named sources.
    return "";
}

void runAt(const std::string& rsh, const std::string& playbill, const std::string& time) {
    const ScheduleMoment at = parseMoment(time);
    const PlaySchedule s = loadExisting(rsh);
    PlayList list;
    std::string error;
    // Only a negative return is a failure here.
    if (LoadListFromFile(playbill, list, nullptr, nullptr, &error) < 0) throw Failure{error};
    std::vector<ProgramPeriod> periods;
    std::vector<const tagPrgItem*> programs;
    // periods and programs are filled in step, in list order, so an index p from ProgramsAt maps
    // back to programs[p]; the pointers point into list, which is not changed after this loop.
    for (const tagPrgItem& e : list) {
        if (e.level != LEVEL_PROGRAM) continue;
        periods.push_back({e.program.TIMESCH[0], e.program.TIMESCH[1], e.program.TIMESCH[2]});
        programs.push_back(&e);
    }
    if (programs.empty()) throw Failure{playbill + " holds no program"};
    const ProgramsAtResult r = ProgramsAt(s, periods, at);
    nlohmann::json playing = nlohmann::json::array();
    // Program numbers are printed 1-based, matching the numbers taken by add --programs.
    for (int p : r.programs)
        playing.push_back({{"program", p + 1},
                           {"PRGNAME", bytesToJson(FieldText(
                                           programs[static_cast<size_t>(p)]->program.PRGNAME))}});
    printJson({{"time", dateText(at.date) + " " + timeText(at.time)},
               {"weekDay", WeekDayOf(at.date)},
               {"source", sourceText(r.source)},
               {"grade", r.grade},
               {"entries", r.entries},
               {"programs", playing}});
}

const Registrar registrar("schedule", setup);

} // namespace

} // namespace lumivo::cli
