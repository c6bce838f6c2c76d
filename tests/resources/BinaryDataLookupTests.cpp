/*
 * Checks the lookup functions for the files embedded in the program against a table written out by
 * hand. Known names must lead to the right bytes, size and file name; unknown names and null must
 * give a null pointer and a size of zero. The last test records that the data lookup compares
 * hashes while the file-name lookup compares text.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// One expected entry. The pointers refer to string literals and embedded arrays, so nothing here
// is owned or freed.
struct Resource
{
    const char* name;
    const char* originalFilename;
    const char* data;
    int size;
};

// The order matters, since the entries are compared with the generated lists index by index.
const Resource resources[] {
    { "newtlark_crooked_ttf", "newtlark_crooked.ttf", BinaryData::newtlark_crooked_ttf,
      BinaryData::newtlark_crooked_ttfSize },
    { "newt_tape_png", "newt_tape.png", BinaryData::newt_tape_png, BinaryData::newt_tape_pngSize },
    { "newt_footer_v117_png", "newt_footer_v117.png", BinaryData::newt_footer_v117_png,
      BinaryData::newt_footer_v117_pngSize },
    { "reel_left_v117_png", "reel_left_v117.png", BinaryData::reel_left_v117_png, BinaryData::reel_left_v117_pngSize },
    { "reel_right_v117_png", "reel_right_v117.png", BinaryData::reel_right_v117_png,
      BinaryData::reel_right_v117_pngSize },
};

constexpr int numResources = (int)(sizeof(resources) / sizeof(resources[0]));
// Put into size before a lookup, so a call that forgets to set it is noticed; starting from 0
// would hide that for unknown names.
constexpr int untouchedSize = 12345;
} // namespace

// The count is asserted first because the loop would otherwise index past the end of a shorter
// generated list.
TEST(BinaryDataLookup, NameListsHoldTheFiveResourcesInOrder)
{
    ASSERT_EQ(BinaryData::namedResourceListSize, numResources);

    for (int i = 0; i < numResources; ++i)
    {
        EXPECT_STREQ(BinaryData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ(BinaryData::originalFilenames[i], resources[i].originalFilename);
    }
}

TEST(BinaryDataLookup, EachNameFindsItsOwnBytesAndSize)
{
    for (const auto& resource : resources)
    {
        SCOPED_TRACE(resource.name);
        int size = untouchedSize;
        const char* data = BinaryData::getNamedResource(resource.name, size);

        // Compares addresses, not text: the lookup has to return the embedded array itself and not
        // a copy.
        EXPECT_EQ(data, resource.data);
        EXPECT_EQ(size, resource.size);
        EXPECT_GT(size, 1000);
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(resource.name), resource.originalFilename);
    }
}

TEST(BinaryDataLookup, NamesThatAreNoResourceFindNothing)
{
    // Source file names, other cases, prefixes and trailing characters are all
    // different names; the lookup must not be lenient about any of them.
    const char* const strangers[] {
        "",
        "newt_tape.png",
        "NEWT_TAPE_PNG",
        "Newt_tape_png",
        "newt_tape_pn",
        "newt_tape_png ",
        "reel_left_png",
        "newtlark_crooked",
        "BinaryData",
    };

    for (const char* name : strangers)
    {
        // The quotes make the empty name and the trailing space visible in a failure message.
        SCOPED_TRACE(std::string("\"") + name + "\"");
        int size = untouchedSize;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(name), nullptr);
    }
}

TEST(BinaryDataLookup, NullNameFindsNothing)
{
    int size = untouchedSize;
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(BinaryDataLookup, ResourceLookupGoesByNameHashAlone)
{
    // hash = hash * 31 + byte: raising one byte by 1 and lowering the next by 31
    // leaves the hash unchanged, so this different name still finds the
    // background. The file-name lookup compares whole strings and does not.
    std::string colliding = "newt_tape_png";
    // Here 'n' (110) becomes 'o' (111), which adds 31 to the hash, and 'g' (103) becomes 'H' (72),
    // which takes 31 away, giving "newt_tape_poH".
    colliding[11] = (char)(colliding[11] + 1);
    colliding[12] = (char)(colliding[12] - 31);
    ASSERT_NE(colliding, "newt_tape_png");

    int size = 0;
    EXPECT_EQ(BinaryData::getNamedResource(colliding.c_str(), size), BinaryData::newt_tape_png);
    EXPECT_EQ(size, BinaryData::newt_tape_pngSize);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(colliding.c_str()), nullptr);
}
