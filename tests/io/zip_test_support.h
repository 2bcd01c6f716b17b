// Reading a produced ZIP back in tests: its entries in archive order.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace zorvik::io::test {

// method is the entry's libzip compression method, which tests compare with ZIP_CM_DEFLATE.
struct ZipEntry {
    std::string name;
    std::string data;
    int method = 0;
};

// Opens the bytes read-only with a consistency check and reads each entry in index order. If
// opening fails, the source is freed here because no archive took it over; on success zip_close
// releases it.
inline std::vector<ZipEntry> unzipEntries(const std::string& bytes) {
    std::vector<ZipEntry> entries;
    zip_error_t error;
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(z, nullptr) << "not a readable ZIP";
    if (z == nullptr) {
        zip_source_free(src);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry e{st.name, std::string(st.size, '\0'), st.comp_method};
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        // The whole entry must read back in a single call.
        EXPECT_EQ(zip_fread(f, e.data.data(), e.data.size()), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        entries.push_back(std::move(e));
    }
    zip_close(z);
    return entries;
}

// Returns the first entry with the given name; a missing name fails the test and yields an empty
// string.
inline std::string entryData(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const auto& e : entries) {
        if (e.name == name) {
            return e.data;
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

}  // namespace zorvik::io::test
