/*
 * Computes SHA-256, SHA-384 and SHA-1 digests through OpenSSL's one-shot EVP_Digest and renders
 * bytes as lowercase hex. Each of the three hash functions passes its algorithm to one shared
 * helper, and sha256Hex chains sha256 and toHex.
 */
#include "base/hash.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zorvik {
namespace {

std::vector<std::uint8_t> digest(const EVP_MD* md, std::string_view data) {
    // The buffer is sized for the largest digest OpenSSL can produce, then trimmed to the length
    // EVP_Digest reports: 32 bytes for SHA-256, 48 for SHA-384, 20 for SHA-1.
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    out.resize(length);
    return out;
}

}  // namespace

std::vector<std::uint8_t> sha256(std::string_view data) {
    return digest(EVP_sha256(), data);
}
std::vector<std::uint8_t> sha384(std::string_view data) {
    return digest(EVP_sha384(), data);
}
std::vector<std::uint8_t> sha1(std::string_view data) {
    return digest(EVP_sha1(), data);
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first, so the byte 0xAB gives "ab"; an empty vector gives an empty string.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::string sha256Hex(std::string_view data) {
    return toHex(sha256(data));
}

}  // namespace zorvik
