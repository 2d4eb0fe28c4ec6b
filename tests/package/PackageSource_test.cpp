/*
 * Builds small player files byte by byte and checks that a package appended to one is found, that
 * a trailer pointing outside the file is refused, and that the command line decides when no
 * package is present. A full container is bare bytes, package, a 12-byte trailer (size, offset,
 * magic) and an optional extra block ending in its own length and magic. Reading goes backwards
 * from the end: the extra block comes off first, then the trailer is looked for before it.
 */
#include "package/PackageSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Appends the low 32 bits of v, least significant byte first, so -1 becomes FF FF FF FF.
void PutI32(Bytes& b, int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(u >> (8 * i)));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Neither number is checked against real contents, so a test can describe a package that does not
// fit its file.
Bytes Trailer(int64_t size, int64_t offset, uint32_t magic = PackageMagic) {
    Bytes b;
    PutI32(b, size);
    PutI32(b, offset);
    PutI32(b, magic);
    return b;
}

// n is separate from contents so that a test can claim a wrong length. It follows the contents, so
// a reader must step back n + 8 bytes from the end.
Bytes ExtraBlock(const Bytes& contents, int64_t n, uint32_t magic = ExtraImagesMagic) {
    Bytes b = contents;
    PutI32(b, n);
    PutI32(b, magic);
    return b;
}

const Bytes kBare = {'E', 'L', 'F', 0, 1, 2, 3, 4, 5, 6};
const Bytes kPackage = {0xAD, 0xDE, 'P', 'Z', 'Z', 9};
const Bytes kExtra = {0xA8, 0x0C, 1, 2, 3};

class PackageContainer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and FDir can
        // be set only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "velmora-pkg-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        FDir = tmpl;
    }
    void TearDown() override { fs::remove_all(FDir); }

    // The temporary stream closes at the end of its statement, so the bytes are written before the
    // path is returned. Opening truncates, which lets the loops reuse one name.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const auto path = (fs::path(FDir) / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    fs::path FDir;
};

struct ContainerCase {
    const char* name;
    Bytes file;
    bool embedded;
    Bytes package;
    Bytes extra;
};

TEST_F(PackageContainer, FindEmbeddedPackageReadsTrailerAndExtraBlock) {
    const int64_t bare = static_cast<int64_t>(kBare.size());
    const int64_t size = static_cast<int64_t>(kPackage.size());
    // In the gap case, offset 2 and size 3 select 'F', 0, 1 from kBare, whatever lies just before
    // the trailer.
    const ContainerCase cases[] = {
        {"trailer only", Concat({kBare, kPackage, Trailer(size, bare)}), true, kPackage, {}},
        {"trailer and extra block",
         Concat({kBare, kPackage, Trailer(size, bare), ExtraBlock(kExtra, kExtra.size())}), true, kPackage,
         kExtra},
        // a zero-length block leaves 100100 as the last four bytes the trailer
        // search looks at
        {"empty extra block",
         Concat({kBare, kPackage, Trailer(size, bare), ExtraBlock({}, 0)}),
         false,
         {},
         {}},
        // OFFSET is trusted as is: here the package lies inside the "bare"
        // part and the trailer follows a gap
        {"offset is not the bare length",
         Concat({kBare, kPackage, {7, 7, 7}, Trailer(3, 2)}),
         true,
         {'F', 0, 1},
         {}},
        {"size zero is an empty package", Concat({kBare, Trailer(0, bare)}), true, {}, {}},
        {"bare player", kBare, false, {}, {}},
        {"extra block without trailer", Concat({kBare, ExtraBlock(kExtra, kExtra.size())}), false, {}, {}},
        {"wrong package magic",
         Concat({kBare, kPackage, Trailer(size, bare, PackageMagic + 1)}),
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write("game", c.file);
        TMemoryStream pkg, extra;
        pkg.Write("junk", 4); // both buffers are cleared first
        extra.Write("junk", 4);
        EXPECT_EQ(FindEmbeddedPackage(path, pkg, extra), c.embedded);
        EXPECT_EQ(pkg.Bytes(), c.package);
        // With no package found, the contents of extra are left open here and only pkg is
        // compared.
        if (c.embedded) {
            EXPECT_EQ(extra.Bytes(), c.extra);
        }
    }
}

// The first case misses by one byte: the file has 10 + 6 + 12 = 28 bytes, while size 19 at offset
// 10 ends at 29. In the case without room for a trailer, the block takes 13 of 17 bytes and leaves
// 4.
TEST_F(PackageContainer, TrailerOutsideTheFileIsAReadError) {
    const int64_t bare = static_cast<int64_t>(kBare.size());
    const int64_t size = static_cast<int64_t>(kPackage.size());
    const std::pair<const char*, Bytes> cases[] = {
        {"package runs past the end", Concat({kBare, kPackage, Trailer(size + 13, bare)})},
        {"offset past the end", Concat({kBare, kPackage, Trailer(1, 1000)})},
        {"huge size", Concat({kBare, kPackage, Trailer(0x7FFFFFFF, 0)})},
        {"negative size", Concat({kBare, kPackage, Trailer(-1, bare)})},
        {"negative offset", Concat({kBare, kPackage, Trailer(size, -4)})},
        {"negative block length", Concat({kBare, kPackage, Trailer(size, bare), ExtraBlock(kExtra, -5)})},
        {"block longer than the file",
         Concat({kBare, kPackage, Trailer(size, bare), ExtraBlock(kExtra, 1 << 30)})},
        {"block leaves no room for a trailer",
         Concat({{0xD1, 0xD2, 0x03, 0}, ExtraBlock(kExtra, kExtra.size())})},
        {"file shorter than a trailer", Concat({{1, 2, 3, 4}, {0xD1, 0xD2, 0x03, 0}})},
        {"file shorter than a magic", {0xD1, 0xD2}},
        {"empty file", {}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = Write("game", bytes);
        TMemoryStream pkg, extra;
        EXPECT_THROW(FindEmbeddedPackage(path, pkg, extra), EReadError);
        // A claimed length such as 0x7FFFFFFF must not size a buffer: even after the exception
        // neither stream may exceed the file.
        EXPECT_LE(pkg.Size(), static_cast<int64_t>(bytes.size()));
        EXPECT_LE(extra.Size(), static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(PackageContainer, ExtraBlockReaderLeavesTheFileWhereTheTrailerEnds) {
    const Bytes withBlock = Concat({kBare, Trailer(0, 0), ExtraBlock(kExtra, kExtra.size())});
    TMemoryStream file(withBlock);
    TMemoryStream extra;
    EXPECT_EQ(ReadExtraImagesBlock(file, extra), static_cast<int32_t>(kExtra.size()));
    // The file has 35 bytes; without the 13-byte block the position is 22, just behind the
    // trailer.
    EXPECT_EQ(file.Position(), static_cast<int64_t>(kBare.size() + 12));
    EXPECT_EQ(extra.Bytes(), kExtra);
    EXPECT_EQ(extra.Position(), 0);

    TMemoryStream bare(kBare);
    // The starting position must not matter. With no block the reader stops at the end and empties
    // extra, which still held five bytes from the first call.
    bare.SetPosition(2);
    EXPECT_EQ(ReadExtraImagesBlock(bare, extra), 0);
    EXPECT_EQ(bare.Position(), bare.Size());
    EXPECT_EQ(extra.Size(), 0);
}

TEST_F(PackageContainer, EmbeddedPackageWinsOverArguments) {
    const auto exe = Write("game", Concat({kBare, kPackage, Trailer(kPackage.size(), kBare.size()),
                                           ExtraBlock(kExtra, kExtra.size())}));
    // The arguments are ignored as a whole, so neither the file name nor -T reaches the result.
    const auto src = LocatePackage(exe, {Write("other.jsp", kPackage), "-T", "ref.html"});
    EXPECT_EQ(src.Kind, TPackageKind::Embedded);
    EXPECT_EQ(src.PackageBuffer->Bytes(), kPackage);
    EXPECT_EQ(src.PackageBuffer->Position(), 0);
    EXPECT_EQ(src.ExtraBuffer->Bytes(), kExtra);
    EXPECT_EQ(src.FileName, "");
    EXPECT_FALSE(src.DeleteAfterLoad);
}

TEST_F(PackageContainer, WithoutEmbeddedPackageTheCommandLineDecides) {
    // an extra block without a package must not leak into the result
    const auto exe = Write("player", Concat({kBare, ExtraBlock(kExtra, kExtra.size())}));
    struct Case {
        std::vector<std::string> args;
        TPackageKind kind;
        bool deleteAfterLoad;
    };
    // Only the exact string "-T" in second place asks for deletion; lower case, a trailing space,
    // a slash or a later place does not. Arguments after it do not cancel it.
    const Case cases[] = {
        {{}, TPackageKind::None, false},
        {{"a.jsp"}, TPackageKind::CommandLineFile, false},
        {{"a.jsp", "-T"}, TPackageKind::CommandLineFile, true},
        {{"a.jsp", "-t"}, TPackageKind::CommandLineFile, false},
        {{"a.jsp", "-T "}, TPackageKind::CommandLineFile, false},
        {{"a.jsp", "/T"}, TPackageKind::CommandLineFile, false},
        {{"a.jsp", "-T", "ref.html"}, TPackageKind::CommandLineFile, true},
        {{"a.jsp", "x", "-T"}, TPackageKind::CommandLineFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no switch");
        const auto src = LocatePackage(exe, c.args);
        EXPECT_EQ(src.Kind, c.kind);
        EXPECT_EQ(src.FileName, c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(src.DeleteAfterLoad, c.deleteAfterLoad);
        EXPECT_EQ(src.PackageBuffer->Size(), 0);
        EXPECT_EQ(src.ExtraBuffer->Size(), 0);
    }
}

TEST_F(PackageContainer, BrokenTrailerIsAnErrorEvenWithArguments) {
    // The trailer claims 100 bytes in a 22-byte file. This must raise an error instead of falling
    // back to a.jsp.
    const auto exe = Write("game", Concat({kBare, Trailer(100, 0)}));
    EXPECT_THROW(LocatePackage(exe, {"a.jsp"}), EReadError);
    EXPECT_THROW(LocatePackage((FDir / "missing").string(), {"a.jsp"}), EFOpenError);
}

TEST_F(PackageContainer, RunningTestProgramCarriesNoPackage) {
    EXPECT_EQ(LocatePackage(RunningExecutableLink, {}).Kind, TPackageKind::None);
    const auto path = RunningExecutablePath();
    EXPECT_TRUE(path.starts_with('/'));
    // equivalent follows symbolic links, so both names must lead to the same file.
    EXPECT_TRUE(fs::equivalent(path, RunningExecutableLink));
}

TEST(HtmlPages, BaseFolderFollowsWhereThePackageCameFrom) {
    struct Case {
        bool embedded;
        std::vector<std::string> args;
        const char* base;
    };
    // An embedded package uses the program's folder and ignores the arguments. Otherwise exactly
    // three arguments select the folder of the third, whatever the second says; with any other
    // count the first decides. The result keeps its final slash, and a name without a folder gives
    // an empty string.
    const Case cases[] = {
        {true, {}, "/opt/game/"},
        {true, {"/data/pkg.jsp", "-T", "/ref/page.html"}, "/opt/game/"},
        {false, {"/data/pkg.jsp"}, "/data/"},
        {false, {"/data/pkg.jsp", "-T"}, "/data/"},
        {false, {"/data/pkg.jsp", "-T", "/ref/page.html"}, "/ref/"},
        {false, {"/data/pkg.jsp", "x", "/ref/sub/page.html"}, "/ref/sub/"},
        {false, {"/data/pkg.jsp", "-T", "/ref/page.html", "extra"}, "/data/"},
        {false, {"pkg.jsp"}, ""},
        {false, {"rel/pkg.jsp"}, "rel/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(HtmlBaseFolder(c.embedded, "/opt/game/player", c.args), c.base);
    }
}

TEST(HtmlPages, AbsoluteNamesAreKept) {
    // A name is absolute if it starts with a slash, or with a letter, a colon and a backslash.
    // "C:page.html" and "a:/page.html" lack the backslash, so the base is put in front of them.
    const std::pair<const char*, const char*> cases[] = {
        {"page.html", "/base/page.html"},
        {"sub/page.html", "/base/sub/page.html"},
        {"/abs/page.html", "/abs/page.html"},
        {"C:\\Games\\page.html", "C:\\Games\\page.html"},
        {"x:\\", "x:\\"},
        {"C:page.html", "/base/C:page.html"},
        {"a:/page.html", "/base/a:/page.html"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ResolvePagePath(name, "/base/"), expected) << name;
}

} // namespace
