/*
 * Command groups register themselves through static Registrar objects. main builds one CLI11 app
 * with global --data and --app options and lets each group add its subcommands. Parsing then runs
 * the single chosen subcommand's callback. Exceptions are mapped to one stderr line and an exit
 * code: 2 for usage errors, the Failure's own code, or 1. The file also holds the JSON output
 * helpers, where bytes that are not valid UTF-8 travel as {"hex": ...}.
 */
#include "cli/cli.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <vector>

namespace lumivo::cli {

namespace {
struct Entry {
    const char* name;
    Setup setup;
};
// A function-local static exists before its first use, so Registrars in other files can push
// during static initialization whatever the order across files.
std::vector<Entry>& registry() {
    static std::vector<Entry> r;
    return r;
}
} // namespace

// Entries keep the order of static initialization, which sets the order of the setup calls.
Registrar::Registrar(const char* name, Setup setup) { registry().push_back({name, setup}); }

void printJson(const nlohmann::json& j) {
    // Indent of 2, non-ASCII kept as is, and invalid UTF-8 replaced rather than thrown on.
    std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Strict check: rejects stray continuation bytes, truncated sequences, overlong forms, surrogates
// and values above 0x10FFFF. An empty view is valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 6) {
            extra = 1, cp = c & 0x1F;
        } else if ((c >> 4) == 14) {
            extra = 2, cp = c & 0x0F;
        } else if ((c >> 3) == 30) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The remaining length includes the lead byte. A lone "\xC3" at the end leaves 1 <= 1 and
        // fails.
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Minimum per sequence length rejects overlong forms. C0 80 decodes to 0, below 0x80, so
        // it is refused.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

nlohmann::json bytesToJson(std::string_view bytes) {
    // Valid text stays a plain string, so printJson never has to replace anything from here.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return nlohmann::json{{"hex", hexEncode(bytes)}};
}

// Inverse of bytesToJson. A plain string is taken as is, without a UTF-8 check. A hex string that
// hexDecode rejects falls through to the Failure.
std::string bytesFromJson(const nlohmann::json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.contains("hex") && j["hex"].is_string()) {
        if (auto out = hexDecode(j["hex"].get<std::string>())) return *out;
    }
    throw Failure{"expected a string or {\"hex\": ...}"};
}

} // namespace lumivo::cli

int main(int argc, char** argv) {
    using namespace lumivo::cli;
    CLI::App app{"lumivo-cli: screens, playbills and controllers from the command line"};
    app.require_subcommand(1);
    Context ctx;
    app.add_option("--data", ctx.dataArg, "data folder (screen table, working playbills)");
    app.add_option("--app", ctx.appArg, "application folder (languages, fonts, default playbill)");
    // Every group adds its options before parse. ctx is captured by reference and filled during
    // parse.
    for (auto& e : registry()) e.setup(app, ctx);
    try {
        // parse also runs the chosen callback, so a command's Failure surfaces in this try.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "usage error: " << e.what() << "\n";
        return 2;
    } catch (const Failure& f) {
        std::cerr << "error: " << f.message << "\n";
        return f.exitCode;
    } catch (const std::bad_alloc&) {
        std::cerr << "error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        // Nothing should get here; if something does, it is still one line and exit 1.
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "error: unexpected failure\n";
        return 1;
    }
    return 0;
}
