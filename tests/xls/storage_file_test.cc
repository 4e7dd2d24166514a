/*
 * Checks that a stream is saved as a compound file through a temporary file, which takes the
 * target's place once the stream is complete. StorageFile is driven in the order createFile,
 * createStream, writeStream and close, with success shown by true or 1 and failure by false or -1.
 * Workbook::saveAs is tested for the same promises: a failed save leaves the old target and no
 * temporary behind. Tests count the entries of their own folder to notice leftovers, and readBack
 * compares the saved file with the stream. The CompoundLayout tests at the end check
 * planCompoundFile's sector counts without writing a file.
 */
#include "xls/storage_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/xls/bytes.h"
#include "tests/xls/readers.h"
#include "xls/compound_file.h"
#include "xls/workbook.h"

namespace xls {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("xls-storage-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder's name can come again in a later run, and files left there would spoil the
        // counts of entries().
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // Counts direct children alone, so a folder with something inside is still one entry.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }
    // A file that cannot be opened gives empty bytes, not an error, so callers compare with
    // content that is not empty.
    static Bytes contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the function returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path folder_;
};

using StorageFileTest = TempFolder;

TEST_F(StorageFileTest, CloseWithoutStorageReturnsFalse) {
    StorageFile storage;
    EXPECT_FALSE(storage.isOpen());
    EXPECT_FALSE(storage.close());
    // Without a file there is nothing to hold a stream, so both calls fail and leave the storage
    // closed.
    EXPECT_EQ(storage.createStream("Workbook"), -1);
    const uint8_t byte = 0;
    EXPECT_EQ(storage.writeStream("Workbook", &byte, 1), -1);
}

TEST_F(StorageFileTest, MissingFolderFailsWithoutCreatingAnything) {
    StorageFile storage;
    // The parent folder is not made on demand, and the count below would show it if it were.
    EXPECT_FALSE(storage.createFile(path("missing/book.xls")));
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(entries(), 0u);

    Workbook workbook;
    workbook.create(1);
    EXPECT_FALSE(workbook.saveAs(path("missing/book.xls")));
    EXPECT_EQ(entries(), 0u);
}

TEST_F(StorageFileTest, WorkbookWithoutSheetsIsNotSaved) {
    Workbook workbook;
    // create() was not called, so there is no sheet, and the save must fail before a file appears.
    EXPECT_FALSE(workbook.saveAs(path("book.xls")));
    EXPECT_FALSE(workbook.isOpen());
    EXPECT_EQ(entries(), 0u);
}

TEST_F(StorageFileTest, StreamWrittenCommitsTheFile) {
    const std::string target = path("book.xls");
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(target));
    EXPECT_TRUE(storage.isOpen());
    EXPECT_FALSE(fs::exists(target));  // nothing replaces the target before the write
    EXPECT_EQ(storage.createStream("Workbook"), 1);
    EXPECT_EQ(storage.createStream("Other"), -1);  // the root storage holds one stream
    const Bytes data(5000, 0xAB);
    // The name must be the one createStream accepted; the refused "Other" did not replace it.
    EXPECT_EQ(storage.writeStream("Other", data.data(), data.size()), -1);
    EXPECT_EQ(storage.writeStream("Workbook", data.data(), data.size()), 1);
    // The commit happens in writeStream, not in close, and the storage stays open after it for
    // another write.
    EXPECT_TRUE(storage.isOpen());
    EXPECT_TRUE(storage.close());
    EXPECT_EQ(entries(), 1u);  // no temporary file left
    CompoundLayout layout;
    ASSERT_TRUE(planCompoundFile(data.size(), layout));
    // 5000 bytes are past the mini stream's cutoff and take 10 sectors. With the header, one FAT
    // sector and one directory sector that makes 13 * 512 = 6656 bytes.
    EXPECT_EQ(fs::file_size(target), layout.fileSize());
    EXPECT_TRUE(testing::readBack(target, data, "", false));
}

TEST_F(StorageFileTest, StreamsAroundTheSizeLimitsReadBack) {
    // Empty, the mini stream's cutoff, and the last size before the FAT needs DIFAT.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{64}, size_t{4095}, size_t{4096},
                              size_t{4097}, size_t{13842 * 512}, size_t{13842 * 512 + 1}}) {
        Bytes data(size);
        // With i * 7 alone the bytes would repeat every 256, making all 512-byte sectors alike and
        // hiding a swap. The slow term tells them apart: byte 0 is 0, while byte 512 is 3584 + 2,
        // which is 2 modulo 256.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
        const std::string target = path("stream-" + std::to_string(size) + ".bin");
        StorageFile storage;
        ASSERT_TRUE(storage.createFile(target));
        ASSERT_EQ(storage.createStream("Workbook"), 1);
        ASSERT_EQ(storage.writeStream("Workbook", data.data(), data.size()), 1) << size;
        EXPECT_TRUE(testing::readBack(target, data, "", false)) << size;
    }
}

TEST_F(StorageFileTest, StreamNamesMustFitADirectoryEntry) {
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(path("book.xls")));
    // Refused names leave the storage usable, as the last line shows. The name field has 64 bytes,
    // room for 31 code units and the closing zero, and the format forbids a slash in a name.
    EXPECT_EQ(storage.createStream(""), -1);
    EXPECT_EQ(storage.createStream(std::string(32, 'a')), -1);
    EXPECT_EQ(storage.createStream("a/b"), -1);
    EXPECT_EQ(storage.createStream(std::string(31, 'a')), 1);
}

TEST_F(StorageFileTest, StreamNameBytesBecomeCodeUnitsOfTheSameValue) {
    const std::string target = path("book.xls");
    const std::string name = "Caf\xE9";
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(target));
    ASSERT_EQ(storage.createStream(name), 1);
    const Bytes data(100, 1);
    ASSERT_EQ(storage.writeStream(name, data.data(), data.size()), 1);
    CompoundLayout layout;
    ASSERT_TRUE(planCompoundFile(data.size(), layout));
    const Bytes saved = contents(target);
    // Sector n starts at 512 * (1 + n), because the header fills the first 512 bytes. Directory
    // entries take 128 bytes and the root storage has the first, so the stream's entry is 128
    // further on.
    const size_t entry = 512 * (1 + size_t{layout.directorySector()}) + 128;
    ASSERT_GE(saved.size(), entry + 128);
    EXPECT_EQ(Bytes(saved.begin() + entry, saved.begin() + entry + 10),
              testing::hex("43 00 61 00 66 00 e9 00 00 00"));
    // The length field follows the 64 bytes of the name and counts bytes: four characters and the
    // zero are 5 units, or 10 bytes.
    EXPECT_EQ(testing::readU16(saved, entry + 64), 10u);  // name length with its zero
}

TEST_F(StorageFileTest, ClosingUnwrittenFileKeepsTheOldOne) {
    const std::string target = path("book.xls");
    writeFile(target, "precious");
    {
        // The inner scope ends without a write or a close(), so the cleanup checked below is the
        // destructor's work.
        StorageFile storage;
        ASSERT_TRUE(storage.createFile(target));
        EXPECT_EQ(storage.createStream("Workbook"), 1);
        EXPECT_EQ(entries(), 2u);  // the target and the temporary file
    }
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(contents(target), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST_F(StorageFileTest, SaveReplacesAnExistingFileCompletely) {
    const std::string target = path("book.xls");
    // Far longer than the new file, so a file overwritten in place without being cut would keep a
    // tail of x.
    writeFile(target, std::string(100000, 'x'));
    Workbook workbook;
    workbook.create(1);
    ASSERT_TRUE(workbook.saveAs(target));
    EXPECT_EQ(entries(), 1u);
    Bytes stream;
    ASSERT_TRUE(workbook.buildStream(stream));
    EXPECT_TRUE(testing::readBack(target, stream, testing::describe(workbook), false));
    // The 786-byte stream of an untouched sheet fills 13 mini sectors of 64 bytes, 832 bytes in
    // all, and so needs two sectors of 512.
    const Bytes saved = contents(target);
    // Header, FAT, mini FAT, directory and two sectors for the 786-byte mini stream.
    ASSERT_EQ(saved.size(), 512u * 6);
    // The eight signature bytes that open a compound file.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 8), testing::hex("d0 cf 11 e0 a1 b1 1a e1"));
}

TEST_F(StorageFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string target = path("book.xls");
    writeFile(target, "precious");
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(target));
    ASSERT_EQ(storage.createStream("Workbook"), 1);
    // A stream too large for the format is refused from its size alone, before any byte
    // is read, so a small buffer stands in for it.
    const uint8_t byte = 0;
    // One byte more than planCompoundFile accepts.
    EXPECT_EQ(storage.writeStream("Workbook", &byte, size_t{0x80000001}), -1);
    // The temporary is gone as soon as the write fails, before close().
    EXPECT_EQ(entries(), 1u);
    // Still true after the failed write, because the storage itself had stayed open.
    EXPECT_TRUE(storage.close());
    EXPECT_EQ(contents(target), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(entries(), 1u);
}

/// Produces `count` bytes of 0x5A, in two pieces.
struct FixedSource final : StreamSource {
    explicit FixedSource(size_t count) : bytes(count, 0x5A) {}
    void writeTo(StreamSink& sink) override {
        sink.write(bytes.data(), bytes.size() / 2);
        // Takes what the halving left over, so odd counts come out whole: 4999 is 2499 and then
        // 2500.
        sink.write(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
    }
    Bytes bytes;
};

TEST_F(StorageFileTest, SourceThatBreaksItsCountFailsAndKeepsTheOldFile) {
    const std::string target = path("book.xls");
    writeFile(target, "precious");
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(target));
    ASSERT_EQ(storage.createStream("Workbook"), 1);
    // One byte short of the announced 5000 and one byte beyond it.
    for (const size_t produced : {size_t{4999}, size_t{5001}}) {
        FixedSource source(produced);
        EXPECT_EQ(storage.writeStream("Workbook", uint64_t{5000}, source), -1) << produced;
        EXPECT_EQ(entries(), 1u);
        EXPECT_EQ(contents(target), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    }
    FixedSource exact(5000);
    // The same storage recovers after two failed writes without a new createFile or createStream.
    ASSERT_EQ(storage.writeStream("Workbook", uint64_t{5000}, exact), 1);
    EXPECT_TRUE(testing::readBack(target, exact.bytes, "", false));
}

TEST_F(StorageFileTest, TargetThatCannotBeReplacedFailsTheSave) {
    // A folder of the target's name cannot be replaced by a file.
    const std::string target = path("book.xls");
    // The inner folder keeps the target from being empty, so it could not simply be removed as an
    // empty folder to make room either.
    fs::create_directories(folder_ / "book.xls" / "inside");
    Workbook workbook;
    workbook.create(1);
    EXPECT_FALSE(workbook.saveAs(target));
    EXPECT_FALSE(workbook.isOpen());
    EXPECT_TRUE(fs::is_directory(target));
    // The one entry is the folder itself: the failed save took its temporary away.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(StorageFileTest, SecondSaveToAnotherPathReleasesTheFirst) {
    Workbook workbook;
    workbook.create(1);
    Bytes first, second;
    ASSERT_TRUE(workbook.buildStream(first));
    // Taken before the cell changes, since a.xls has to match the cells as they were at the first
    // save.
    const std::string firstCells = testing::describe(workbook);
    ASSERT_TRUE(workbook.saveAs(path("a.xls")));
    EXPECT_TRUE(workbook.isOpen());
    workbook.sheet(0)->cell(0, 0)->setText(u"changed");
    ASSERT_TRUE(workbook.buildStream(second));
    ASSERT_TRUE(workbook.saveAs(path("b.xls")));
    EXPECT_EQ(entries(), 2u);
    // The second save must leave the first file as it was, old text included.
    EXPECT_TRUE(testing::readBack(path("a.xls"), first, firstCells, false));
    EXPECT_TRUE(testing::readBack(path("b.xls"), second, testing::describe(workbook), false));
}

TEST_F(StorageFileTest, RewritingTheOpenStreamBuildsTheFileAgain) {
    const std::string target = path("book.xls");
    StorageFile storage;
    ASSERT_TRUE(storage.createFile(target));
    ASSERT_EQ(storage.createStream("Workbook"), 1);
    // Large goes first, so remains of it would show in the small file. The two also differ in
    // layout: 10000 bytes lie in sectors of their own, 100 bytes in the mini stream.
    const Bytes small(100, 1), large(10000, 2);
    EXPECT_EQ(storage.writeStream("Workbook", large.data(), large.size()), 1);
    EXPECT_EQ(storage.writeStream("Workbook", small.data(), small.size()), 1);
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(testing::readBack(target, small, "", false));
}

// Sector counts: 128 FAT entries per sector, 109 FAT sectors listed in the header, 127 in
// each DIFAT sector.
struct LayoutCase {
    uint64_t streamSize;
    bool inMiniStream;
    // The cases fill these by position, so their order must match the tables below.
    uint32_t miniSectors, miniFatSectors, dataSectors, fatSectors, difatSectors;
};

TEST(CompoundLayout, SectorCountsAroundTheLimits) {
    // Two rows worked out: 868 bytes are 14 mini sectors, whose 896 bytes need 2 data sectors.
    // 13842 data sectors, the directory and 109 FAT sectors make 13952, exactly 109 * 128, so one
    // more byte calls for a 110th FAT sector, which the header cannot list.
    const LayoutCase cases[] = {
        {0, true, 0, 0, 0, 1, 0},
        {1, true, 1, 1, 1, 1, 0},
        {868, true, 14, 1, 2, 1, 0},
        {4095, true, 64, 1, 8, 1, 0},
        {4096, false, 0, 0, 8, 1, 0},
        // 126 data sectors, the directory and the FAT fill exactly one FAT sector.
        {126 * 512, false, 0, 0, 126, 1, 0},
        {126 * 512 + 1, false, 0, 0, 127, 2, 0},
        // The largest file without DIFAT: 109 FAT sectors cover 13952 sectors.
        {13842 * 512, false, 0, 0, 13842, 109, 0},
        {13842 * 512 + 1, false, 0, 0, 13843, 110, 1},
        // The first DIFAT sector is full at 236 FAT sectors.
        {(236 * 128 - 236 - 1 - 1) * 512, false, 0, 0, 236 * 128 - 238, 236, 1},
        {(236 * 128 - 236 - 1 - 1) * 512 + 1, false, 0, 0, 236 * 128 - 237, 237, 2},
    };
    for (const LayoutCase& c : cases) {
        CompoundLayout layout;
        ASSERT_TRUE(planCompoundFile(c.streamSize, layout)) << c.streamSize;
        EXPECT_EQ(layout.inMiniStream, c.inMiniStream) << c.streamSize;
        EXPECT_EQ(layout.miniSectors, c.miniSectors) << c.streamSize;
        EXPECT_EQ(layout.miniFatSectors, c.miniFatSectors) << c.streamSize;
        EXPECT_EQ(layout.dataSectors, c.dataSectors) << c.streamSize;
        EXPECT_EQ(layout.fatSectors, c.fatSectors) << c.streamSize;
        EXPECT_EQ(layout.difatSectors, c.difatSectors) << c.streamSize;
        // A FAT entry stands for one sector, DIFAT and the FAT's own included, so the table must
        // reach the last of them.
        EXPECT_LE(layout.sectorCount(), 128 * layout.fatSectors) << c.streamSize;
    }
}

TEST(CompoundLayout, StreamBeyondTwoGigabytesIsRefused) {
    CompoundLayout layout;
    // The limit is inclusive: exactly 2^31 bytes still pass.
    EXPECT_TRUE(planCompoundFile(0x80000000u, layout));
    EXPECT_FALSE(planCompoundFile(0x80000001u, layout));
}

}  // namespace
}  // namespace xls
