/*
 * Checks that mod files read the same from a folder, a zip on disk and a zip in memory, and that
 * failures to open are told apart. The handles report the outcome of opening through a reference
 * passed to the constructor, and read_file reports through `found` whether the file was there. The
 * tests therefore look at both the returned bytes and these outputs, since an empty result alone
 * could also be an empty file.
 */
#include "runtime/src/mods/mod_file_handles.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"

namespace {

using recomp::mods::LooseModFileHandle;
using recomp::mods::ModFileHandle;
using recomp::mods::ModOpenError;
using recomp::mods::ZipModFileHandle;
using zrv::test::bytes_of;

namespace fs = std::filesystem;

using zrv::test::write_text;

// The same member layout as a folder, a zip file and a zip in memory must read alike.
TEST(ModFileHandles, ZipFileMemoryAndFolderFormsReadAlike) {
    zrv::test::TempFolder tmp;
    fs::path loose = tmp.path() / "loose";
    fs::create_directories(loose / "sub");
    fs::create_directories(loose / "thumb.png");  // a directory is no file
    write_text(loose / "mod.json", "{}");
    write_text(loose / "sub" / "inner.txt", "inner");
    // The trailing slash is how a zip marks a directory, which makes this entry the counterpart of
    // the thumb.png folder above. The same bytes serve the disk and the memory form, and `zip` is
    // declared before the handles so that it outlives them.
    std::vector<uint8_t> zip = zrv::test::make_zip({{"mod.json", bytes_of("{}")},
                                                    {"sub/inner.txt", bytes_of("inner"), false},
                                                    {"thumb.png/", {}, false}});
    zrv::test::write_bytes(tmp.path() / "a.zrm", zip);

    ModOpenError e1, e2, e3;
    std::unique_ptr<ModFileHandle> handles[] = {
        std::make_unique<LooseModFileHandle>(loose, e1),
        std::make_unique<ZipModFileHandle>(tmp.path() / "a.zrm", e2),
        std::make_unique<ZipModFileHandle>(zip.data(), zip.size(), e3),
    };
    EXPECT_EQ(e1, ModOpenError::Good);
    EXPECT_EQ(e2, ModOpenError::Good);
    EXPECT_EQ(e3, ModOpenError::Good);
    for (auto& handle : handles) {
        bool found = false;
        EXPECT_EQ(handle->read_file("mod.json", found), bytes_of("{}"));
        EXPECT_TRUE(found);
        EXPECT_EQ(handle->read_file("sub/inner.txt", found), bytes_of("inner"));
        EXPECT_TRUE(found);
        EXPECT_TRUE(handle->file_exists("mod.json"));
        // `found` is still true from the last read when this loop begins, so the first absent name
        // also proves that read_file clears it.
        for (const char* absent : {"thumb.png", "missing.bin"}) {
            EXPECT_FALSE(handle->file_exists(absent)) << absent;
            EXPECT_TRUE(handle->read_file(absent, found).empty());
            EXPECT_FALSE(found) << absent;
        }
    }
}

TEST(ModFileHandles, OpenErrors) {
    zrv::test::TempFolder tmp;
    write_text(tmp.path() / "notzip.zrm", "plain text, no archive");
    // One variable serves all five attempts. Each expected value differs from the one before it,
    // so a constructor that left the variable untouched would fail the next check.
    ModOpenError error = ModOpenError::Good;
    ZipModFileHandle not_zip(tmp.path() / "notzip.zrm", error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
    ZipModFileHandle missing(tmp.path() / "missing.zrm", error);
    EXPECT_EQ(error, ModOpenError::ReadError);
    const uint8_t junk[] = {1, 2, 3};
    ZipModFileHandle junk_memory(junk, sizeof junk, error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
    // A path that exists but is a plain file gives NotFileOrFolder, whereas a path with nothing
    // there gives ReadError, as it does for a zip.
    LooseModFileHandle file_as_folder(tmp.path() / "notzip.zrm", error);
    EXPECT_EQ(error, ModOpenError::NotFileOrFolder);
    LooseModFileHandle no_folder(tmp.path() / "nothing", error);
    EXPECT_EQ(error, ModOpenError::ReadError);
}

TEST(ModFileHandles, FolderFileAboveTheCapIsNotFound) {
    zrv::test::TempFolder tmp;
    {
        // The inner scope closes the stream, so the byte is on disk before the handle looks at the
        // file. Seeking to kMaxMemberSize and writing one byte gives a length of kMaxMemberSize +
        // 1.
        std::ofstream big(tmp.path() / "big.bin", std::ios::binary);
        big.seekp(std::streamoff(zrv::zip::kMaxMemberSize));  // sparse: one byte past the cap
        big.put('x');
    }
    ModOpenError error;
    LooseModFileHandle handle(tmp.path(), error);
    // Starts as true so that only a write by read_file can make the last check pass.
    bool found = true;
    EXPECT_TRUE(handle.read_file("big.bin", found).empty());
    EXPECT_FALSE(found);
}

}  // namespace
