#pragma once
// MD5 (RFC 1321): the controller protocol uses it to recognise files the controller already holds
// and repeated lost-block lists. Not for security.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo::klink {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
public:
    Md5();
    void update(const void* data, std::size_t size);
    Md5Digest finish(); // the object is spent afterwards

private:
    void block(const std::uint8_t* p);
    std::uint32_t s_[4];
    std::uint64_t bytes_ = 0;
    std::uint8_t buf_[64];
    std::size_t used_ = 0;
};

Md5Digest md5Of(const void* data, std::size_t size);
inline Md5Digest md5Of(std::string_view s) {
    return md5Of(s.data(), s.size());
}
std::string md5Hex(const Md5Digest& d);

} // namespace lumivo::klink
