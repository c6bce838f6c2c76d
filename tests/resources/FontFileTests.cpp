#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace
{
// A minimal reader of the TrueType (sfnt) file: enough to check the tables and
// names the font carries, which JUCE's typeface does not expose.
class SfntFile
{
public:
    SfntFile(const char* data, int byteCount)
        : bytes(reinterpret_cast<const unsigned char*>(data)), size((size_t)byteCount)
    {
        if (byteCount < 12)
            return;
        const int numTables = (int)u16(4);
        for (int i = 0; i < numTables; ++i)
        {
            const size_t record = 12 + (size_t)i * 16;
            if (record + 16 > this->size)
                return;
            tables[std::string(reinterpret_cast<const char*>(bytes + record), 4)] = { u32(record + 8),
                                                                                      u32(record + 12) };
        }
    }

    struct Table
    {
        uint32_t offset, length;
    };

    uint32_t sfntVersion() const { return size >= 4 ? u32(0) : 0; }
    const std::map<std::string, Table>& allTables() const { return tables; }

    std::optional<uint32_t> fieldU16(const std::string& tag, size_t offset) const
    {
        const auto found = tables.find(tag);
        if (found == tables.end() || offset + 2 > found->second.length)
            return std::nullopt;
        return u16(found->second.offset + offset);
    }

    // A Windows Unicode (platform 3, encoding 1, US English) name, decoded from UTF-16BE (ASCII only).
    std::optional<std::string> windowsName(int nameId) const
    {
        const auto found = tables.find("name");
        if (found == tables.end())
            return std::nullopt;
        const size_t base = found->second.offset;
        const int count = (int)u16(base + 2);
        const size_t strings = base + u16(base + 4);
        for (int i = 0; i < count; ++i)
        {
            const size_t r = base + 6 + (size_t)i * 12;
            if (u16(r) == 3 && u16(r + 2) == 1 && u16(r + 4) == 0x409 && u16(r + 6) == (uint32_t)nameId)
            {
                const size_t length = u16(r + 8), start = strings + u16(r + 10);
                std::string text;
                for (size_t k = 0; k + 1 < length && start + k + 1 < size; k += 2)
                    text += (char)((bytes[start + k] << 8) | bytes[start + k + 1]);
                return text;
            }
        }
        return std::nullopt;
    }

private:
    uint32_t u16(size_t at) const { return at + 2 <= size ? (uint32_t)((bytes[at] << 8) | bytes[at + 1]) : 0; }
    uint32_t u32(size_t at) const { return (u16(at) << 16) | u16(at + 2); }

    const unsigned char* bytes;
    size_t size;
    std::map<std::string, Table> tables;
};

SfntFile crookedInkFile()
{
    return SfntFile(BinaryData::newtlark_crooked_ttf, BinaryData::newtlark_crooked_ttfSize);
}
} // namespace

TEST(CrookedInkFontFile, IsTrueTypeWithoutHintingPrograms)
{
    // The reshaped outlines no longer match the parent's hinting, so its
    // programs must be gone rather than left to distort small text.
    const auto font = crookedInkFile();
    EXPECT_EQ(font.sfntVersion(), 0x00010000u);

    const auto& tables = font.allTables();
    EXPECT_EQ(tables.size(), 16u);
    for (const char* tag :
         { "glyf", "loca", "cmap", "hmtx", "hhea", "head", "maxp", "name", "post", "OS/2", "GPOS", "GSUB" })
        EXPECT_EQ(tables.count(tag), 1u) << tag;
    for (const char* tag : { "fpgm", "prep", "cvt " })
        EXPECT_EQ(tables.count(tag), 0u) << tag;

    for (const auto& [tag, table] : tables)
        EXPECT_LE((size_t)table.offset + table.length, (size_t)BinaryData::newtlark_crooked_ttfSize) << tag;
}

TEST(CrookedInkFontFile, KeepsTheMetricsOfItsParent)
{
    const auto font = crookedInkFile();
    EXPECT_EQ(font.fieldU16("head", 18), 2048u);                   // units per em
    EXPECT_EQ(font.fieldU16("maxp", 4), 6196u);                    // glyphs
    EXPECT_EQ(font.fieldU16("hhea", 4), 1901u);                    // ascender
    EXPECT_EQ(font.fieldU16("hhea", 6), (uint32_t)(uint16_t)-483); // descender
    EXPECT_EQ(font.fieldU16("OS/2", 4), 700u);                     // weight class: bold
    EXPECT_EQ(font.fieldU16("OS/2", 6), 5u);                       // width class: normal
}

TEST(CrookedInkFontFile, CarriesItsOwnNamesAndTheParentsRights)
{
    const auto font = crookedInkFile();
    const std::pair<int, const char*> names[] {
        { 1, "Newtlark Crooked Ink" }, { 2, "Regular" },      { 3, "Oxbend:NewtlarkCrookedInk:1.0" },
        { 4, "Newtlark Crooked Ink" }, { 5, "Version 2.37" }, { 6, "NewtlarkCrookedInk-Regular" },
    };
    for (const auto& [id, expected] : names)
        EXPECT_EQ(font.windowsName(id), std::optional<std::string>(expected)) << "name " << id;

    // Copyright and licence of the open-source parent stay in the file.
    const auto copyright = font.windowsName(0);
    ASSERT_TRUE(copyright.has_value());
    EXPECT_NE(copyright->find("Bitstream"), std::string::npos);
    const auto licence = font.windowsName(13);
    ASSERT_TRUE(licence.has_value());
    EXPECT_FALSE(licence->empty());
    // No typographic family that would group it back with its parent.
    EXPECT_FALSE(font.windowsName(16).has_value());
}
