/*
 * Checks the built bundle as a shared library. It confirms that its dynamic symbol table defines
 * just the two entry points, and that two copies loaded from separate files keep separate
 * instances, parameters and state. It also checks that each copy unloads without taking the
 * other's code with it. definedDynamicSymbols reads the ELF file directly, as any host's loader
 * would see it. isMapped searches the process's memory map to show that an image is gone after
 * dlclose.
 */
#include "LoadedBundle.h"

#include "support/TestFolder.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace iplug;
using aubrevane::test::LoadedCopy;
namespace fs = std::filesystem;

/** The names of the symbols the shared library defines in its dynamic symbol table. */
std::set<std::string> definedDynamicSymbols(const fs::path& library)
{
    std::ifstream in(library, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> names;
    // A file shorter than a header, without the ELF magic, or of the 32-bit class yields one name
    // that no export can match, so the export test fails with a readable set instead of reading
    // past the bytes.
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, SELFMAG, ELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return {"(not a 64-bit ELF file)"};
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Section headers sit e_shentsize apart from e_shoff, and each is copied out with memcpy
    // because the offset gives no alignment for the struct.
    const auto section = [&](std::size_t index)
    {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // A dynamic symbol table's sh_link names the string table that its st_name offsets index
        // into.
        const Elf64_Shdr strings = section(symbols.sh_link);
        // Only whole entries are read. Entry zero, the null symbol, is undefined and so skipped
        // along with the imports.
        for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + offset, sizeof symbol);
            // SHN_UNDEF marks a symbol the library takes from elsewhere; only symbols it defines
            // count as exports.
            if (symbol.st_shndx != SHN_UNDEF)
                names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// True while any line of /proc/self/maps contains the file's path, that is, while any part of it
// is still mapped into this process.
bool isMapped(const fs::path& library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library.string()) != std::string::npos)
            return true;
    return false;
}

TEST(Bundle, ExportsOnlyItsTwoEntryPoints)
{
    // Comparing whole sets fails on an extra export as well as on a missing one.
    EXPECT_EQ(definedDynamicSymbols(AUBREVANE_BUNDLE), (std::set<std::string>{"Aubrevane_Entry", "Aubrevane_Factory"}));
}

TEST(Bundle, TwoCopiesKeepTheirOwnStateAndEachUnloads)
{
    // Two file names give two separately mapped images with their own statics; loading one path
    // twice would hand back the same handle.
    const fs::path folder = aubrevane::test::testFolder();
    fs::copy_file(AUBREVANE_BUNDLE, folder / "first.so");
    fs::copy_file(AUBREVANE_BUNDLE, folder / "second.so");
    LoadedCopy first(folder / "first.so"), second(folder / "second.so");
    ASSERT_NE(first.record, nullptr) << dlerror();
    ASSERT_NE(second.record, nullptr);

    // Each instance hands out its own product interface, and nothing for an interface it does not have.
    const auto productOf = [](const LoadedCopy& copy, std::uint32_t id, void** object)
    { return copy.proc<AUGetInterfaceProc>(kAUGetInterfaceSelect)(copy.record, id, object); };
    const std::uint32_t productId = aubrevane::plugin::ProductInterface::kInterfaceId;
    // unknown starts non-null so that the check below proves the failing call wrote null into it.
    void *firstProduct = nullptr, *secondProduct = nullptr, *unknown = &firstProduct;
    EXPECT_EQ(productOf(first, productId, &firstProduct), kAUNoErr);
    EXPECT_EQ(productOf(second, productId, &secondProduct), kAUNoErr);
    EXPECT_NE(firstProduct, nullptr);
    EXPECT_NE(firstProduct, secondProduct);
    EXPECT_EQ(productOf(first, productId + 1, &unknown), kAUErrInvalidParameter);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(productOf(first, productId, nullptr), kAUErrInvalidParameter);

    AUParameterInfo info;
    ASSERT_EQ(first.proc<AUGetParameterInfoProc>(kAUGetParameterInfoSelect)(first.record, 0, &info), kAUNoErr);
    // Picks a value sure to differ from the default: the maximum, or the minimum when the default
    // already is the maximum.
    const double changed = info.defaultValue == info.maxValue ? info.minValue : info.maxValue;
    first.proc<AUSetParameterProc>(kAUSetParameterSelect)(first.record, 0, changed);
    EXPECT_EQ(first.param(0), changed);
    // The second copy still reads the default, so the two images share no parameter store.
    EXPECT_EQ(second.param(0), info.defaultValue);
    EXPECT_NE(first.state(), second.state());

    // What the libraries both copies use keep from their editors holds neither copy.
    EXPECT_TRUE(first.opensEditor());
    EXPECT_TRUE(second.opensEditor());

    // The second copy runs on its own code and tables once the first is gone.
    first.unload();
    // Once the first image has left the memory map, anything the second copy still used from it
    // would be gone.
    EXPECT_FALSE(isMapped(first.file));
    EXPECT_TRUE(second.renders());
    EXPECT_EQ(second.param(0), info.defaultValue);
    second.unload();
    EXPECT_FALSE(isMapped(second.file));

    // Loading the first file again after its unload gives a working instance and editor.
    LoadedCopy again(folder / "first.so");
    ASSERT_NE(again.record, nullptr);
    EXPECT_TRUE(again.opensEditor());
}

} // namespace
