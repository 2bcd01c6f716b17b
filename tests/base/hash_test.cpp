/*
 * Checks sha256Hex, sha384 and toHex against known digests, and checks that a SHA-384 digest is 48
 * bytes long.
 */
#include <gtest/gtest.h>

#include "base/hash.h"

namespace zorvik {

TEST(Hash, KnownDigests) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(toHex(sha384("")).substr(0, 16), "38b060a751ac9638");
    EXPECT_EQ(sha384("x").size(), 48u);
}

}  // namespace zorvik
