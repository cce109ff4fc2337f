// lumivo-cli password make|check|text: the scrambled 36-byte password records.
#include "app/password.h"
#include "cli/cli.h"

#include <iostream>

namespace lumivo::cli {

namespace {

// Accepts only hex that decodes to exactly 36 bytes (72 hex digits). Anything else fails with exit
// code 2 before the bytes are turned into a record.
PasswordRecord recordFromHex(const std::string& hex) {
    const auto bytes = hexDecode(hex);
    if (!bytes || bytes->size() != 36)
        throw Failure{"a password record is 36 bytes written as 72 hex digits", 2};
    return *PasswordRecordFromBytes(*bytes);
}

// Views the record's bytes as characters for hexEncode without copying them, so the view is valid
// only while the record lives.
std::string_view recordBytes(const PasswordRecord& r) {
    return {reinterpret_cast<const char*>(r.data()), r.size()};
}

void setup(CLI::App& root, Context&) {
    auto* group = root.add_subcommand("password", "make, check and read password records");
    group->require_subcommand(1);

    struct MakeArgs {
        std::string text;
        int start = -1;
    };
    // The arguments sit in shared_ptr objects captured by the callbacks, so they outlive setup.
    // start stays -1 unless --start is given, and -1 selects the MakePasswordRecord call without a
    // start byte.
    auto make = std::make_shared<MakeArgs>();
    auto* mk = group->add_subcommand("make", "print the record of TEXT in hex");
    mk->add_option("TEXT", make->text, "the password (at most 32 bytes count)")->required();
    mk->add_option("--start", make->start, "start byte 0-255 (default: random)")
        ->check(CLI::Range(0, 255));
    mk->callback([make] {
        PasswordRecord r = make->start < 0
                               ? MakePasswordRecord(make->text)
                               : MakePasswordRecord(make->text, static_cast<uint8_t>(make->start));
        std::cout << hexEncode(recordBytes(r)) << '\n';
    });

    struct CheckArgs {
        std::string hex, text;
    };
    auto check = std::make_shared<CheckArgs>();
    // A mismatch throws a Failure with no code given, which the help text puts at exit 1. A
    // malformed record fails earlier, inside recordFromHex, with exit 2.
    auto* ck = group->add_subcommand("check", "exit 0 when TEXT matches the record, 1 when not");
    ck->add_option("HEX", check->hex, "the record in hex")->required();
    ck->add_option("TEXT", check->text, "the password to test")->required();
    ck->callback([check] {
        if (!PasswordMatches(recordFromHex(check->hex), check->text))
            throw Failure{"the password does not match"};
    });

    auto hex = std::make_shared<std::string>();
    auto* tx = group->add_subcommand("text", "print the plain text of a record");
    tx->add_option("HEX", *hex, "the record in hex")->required();
    tx->callback([hex] { std::cout << PasswordText(recordFromHex(*hex)) << '\n'; });
}

const Registrar registrar("password", setup);

} // namespace

} // namespace lumivo::cli
