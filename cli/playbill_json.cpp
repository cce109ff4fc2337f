/*
 * Builds an element's JSON from three common keys plus the body fields chosen by level: program,
 * area or actor. Any other level gets only level, posCode and label. Text fields go through
 * bytesToJson, fixed arrays become JSON arrays, and an actor's content block becomes a hex string
 * or null.
 */
#include "cli/playbill_json.h"

#include "cli/cli.h"

namespace lumivo::cli {

namespace {

using nlohmann::json;

// Every LOGFONT field appears under its own name. faceName is cut to its text by FieldText before
// encoding.
json logFontJson(const tagLogFont& f) {
    return {{"height", f.height},
            {"width", f.width},
            {"escapement", f.escapement},
            {"orientation", f.orientation},
            {"weight", f.weight},
            {"italic", f.italic},
            {"underline", f.underline},
            {"strikeOut", f.strikeOut},
            {"charSet", f.charSet},
            {"outPrecision", f.outPrecision},
            {"clipPrecision", f.clipPrecision},
            {"quality", f.quality},
            {"pitchAndFamily", f.pitchAndFamily},
            {"faceName", bytesToJson(FieldText(f.faceName))}};
}

// N is deduced from the array type, so all N elements are emitted, trailing zeros included.
template <typename T, std::size_t N> json numbersJson(const T (&values)[N]) {
    json a = json::array();
    for (const T& v : values)
        a.push_back(v);
    return a;
}

} // namespace

json playbillElementJson(const tagPrgItem& e) {
    json j = {{"level", e.level}, {"posCode", e.posCode}, {"label", bytesToJson(ElementLabel(e))}};
    // SHOWMODE appears for both programs and actors but comes from different structs.
    if (e.level == LEVEL_PROGRAM) {
        const auto& p = e.program;
        j["PRGNAME"] = bytesToJson(FieldText(p.PRGNAME));
        j["BACKGRD"] = bytesToJson(FieldText(p.BACKGRD));
        j["SHOWMODE"] = p.SHOWMODE;
        j["PLAYTIME"] = p.PLAYTIME;
        j["LOOPCNT"] = p.LOOPCNT;
        j["DISPATTR"] = p.DISPATTR;
        j["TIMESCH"] = numbersJson(p.TIMESCH);
    } else if (e.level == LEVEL_AREA) {
        const auto& a = e.area;
        j["AREANAME"] = bytesToJson(FieldText(a.AREANAME));
        j["LEFT"] = a.LEFT;
        j["TOP"] = a.TOP;
        j["WIDTH"] = a.WIDTH;
        j["HEIGHT"] = a.HEIGHT;
        j["WAITTYPE"] = a.WAITTYPE;
        j["BORDER"] = a.BORDER;
    } else if (e.level == LEVEL_ACTOR) {
        const auto& a = e.actor;
        j["ACTTYPE"] = a.ACTTYPE;
        j["MEDIA"] = bytesToJson(FieldText(a.MEDIA));
        j["SHOWTYPE"] = a.SHOWTYPE;
        j["SPEED"] = a.SPEED;
        j["ACTTIME"] = a.ACTTIME;
        j["SHOWMODE"] = a.SHOWMODE;
        j["LOGFONT"] = logFontJson(a.LOGFONT);
        j["FNTCOLOR"] = a.FNTCOLOR;
        j["BGCOLOR"] = a.BGCOLOR;
        j["TRANSP"] = a.TRANSP;
        j["NEGATIVE"] = a.NEGATIVE;
        j["VWASTEXT"] = a.VWASTEXT;
        j["TCMODE"] = a.TCMODE;
        j["TCBASE"] = numbersJson(a.TCBASE);
        j["TCTEXT"] = bytesToJson(FieldText(a.TCTEXT));
        j["TXT2IMG"] = a.TXT2IMG;
        j["TIMEADJ"] = a.TIMEADJ;
        // Content is always hex, not bytesToJson. Null marks an item with no block, while an empty
        // block gives "".
        if (e.contentBlock) {
            const auto b = e.contentBlock->bytes();
            j["content"] =
                hexEncode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        } else {
            j["content"] = nullptr;
        }
    }
    return j;
}

} // namespace lumivo::cli
