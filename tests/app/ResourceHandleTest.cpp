/*
 * Checks ColorResource and ImageResource, two handle types that name a resource in a bundle,
 * through one typed suite. Equality compares names by canonical equivalence first and then the
 * bundle. Hashing feeds a SeededHasher the name followed by the bundle's hash. Equal handles must
 * hash equal for every seed, so the hash input has to come from the canonical name and not from
 * the raw bytes. The SeededHasher tests pin down that a result depends on the seed, the values,
 * their order and the boundaries between texts, and that finalize may be called more than once.
 */
#include "app/ColorResource.h"
#include "app/ImageResource.h"
#include "app/ResourceBundleClass.h"
#include "app/SeededHasher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

namespace plovex {
namespace {

using platform::foundation::Bundle;

const std::string precomposed = "caf\xC3\xA9"; // "café" with U+00E9
const std::string decomposed = "cafe\xCC\x81"; // "cafe" + U+0301 combining acute

// Separate calls must give bundles that compare equal, since the first case expects handles built
// from two calls to be equal; otherBundle points at the temp directory, so it differs from the
// main bundle.
std::shared_ptr<const Bundle> mainBundle() { return Bundle::mainBundle(); }
std::shared_ptr<const Bundle> otherBundle()
{
    return Bundle::bundleWithPath(std::filesystem::temp_directory_path().string());
}

template <class Handle>
class ResourceHandleTest : public ::testing::Test {
};

using HandleTypes = ::testing::Types<ColorResource, ImageResource>;
TYPED_TEST_SUITE(ResourceHandleTest, HandleTypes);

TYPED_TEST(ResourceHandleTest, EqualityByCanonicalNameThenBundle)
{
    struct Case {
        std::string leftName;
        std::shared_ptr<const Bundle> leftBundle;
        std::string rightName;
        std::shared_ptr<const Bundle> rightBundle;
        bool equal;
    };
    // Name comparison is case sensitive ("Accent" differs), and a different bundle breaks equality
    // even for equivalent names. The last three cases use names that are not ordinary text: equal
    // bytes still compare equal, while differing bytes or an extra trailing byte do not.
    const Case cases[] = {
        {"accent", mainBundle(), "accent", mainBundle(), true},
        {"accent", mainBundle(), "Accent", mainBundle(), false},
        {"accent", mainBundle(), "accent", otherBundle(), false},
        {precomposed, mainBundle(), decomposed, mainBundle(), true},
        {precomposed, mainBundle(), decomposed, otherBundle(), false},
        {"", mainBundle(), "", mainBundle(), true},
        {"\xff\xfe", mainBundle(), "\xff\xfe", mainBundle(), true},
        {"\xff", mainBundle(), "\xfe", mainBundle(), false},
        {"a\xcc", mainBundle(), "a", mainBundle(), false},
    };
    for (const auto& c : cases) {
        const TypeParam left(c.leftName, c.leftBundle);
        const TypeParam right(c.rightName, c.rightBundle);
        EXPECT_EQ(left == right, c.equal) << c.leftName << " / " << c.rightName;
        // Both orders are checked, so an operator that compared only one side's form would be
        // caught.
        EXPECT_EQ(right == left, c.equal);
        if (c.equal) {
            EXPECT_EQ(left.hashValue(), right.hashValue());
            for (std::int64_t seed : {std::int64_t{1}, std::int64_t{-7}, std::int64_t{1} << 40})
                EXPECT_EQ(left.hashValue(seed), right.hashValue(seed));
        }
    }
}

TYPED_TEST(ResourceHandleTest, KeepsTheNameAsGivenAndSharesTheBundle)
{
    const TypeParam handle(decomposed, mainBundle());
    EXPECT_EQ(handle.name(), decomposed);
    const TypeParam copy = handle;
    EXPECT_EQ(copy.bundle(), handle.bundle());
    EXPECT_TRUE(copy == handle);
    // A null bundle is rejected when the handle is built, so every handle that exists holds a
    // bundle.
    EXPECT_THROW(TypeParam("x", nullptr), std::invalid_argument);
}

TYPED_TEST(ResourceHandleTest, HashValueIsTheHashForSeedZeroAndEachSeedIsUsed)
{
    // The hasher of that seed fed the name and then the bundle's hash.
    auto plainHash = [](const std::string& name, std::int64_t seed) {
        SeededHasher hasher(seed);
        hasher.combineText(name);
        hasher.combine(static_cast<std::uint64_t>(mainBundle()->hash()));
        return hasher.finalize();
    };
    for (const std::string& name : {std::string("a"), precomposed, std::string()}) {
        const TypeParam handle(name, mainBundle());
        EXPECT_EQ(handle.hashValue(), handle.hashValue(0));
        EXPECT_EQ(handle.hashValue(), plainHash(name, 0)) << name;
        for (std::int64_t seed : {std::int64_t{1}, std::int64_t{-7}, std::int64_t{1} << 40})
            EXPECT_EQ(handle.hashValue(seed), plainHash(name, seed)) << name << " seed " << seed;
        // Seeds 1 and 2 must differ for each name, the empty one included, so the seed cannot be
        // ignored even when the name adds nothing.
        EXPECT_NE(handle.hashValue(1), handle.hashValue(2)) << name;
    }
}

// hash(hasher) appends to whatever the hasher already holds instead of resetting it. fed and
// direct start from the same seed and prefix, so comparing the hashers themselves, and not only
// their results, shows that the same sequence was fed.
TYPED_TEST(ResourceHandleTest, FeedsTheNameThenTheBundleHashAfterWhatTheHasherHolds)
{
    const TypeParam handle(precomposed, mainBundle());
    SeededHasher fed(42);
    fed.combine(std::uint64_t{7});
    fed.combineText("before");
    handle.hash(fed);

    SeededHasher direct(42);
    direct.combine(std::uint64_t{7});
    direct.combineText("before");
    direct.combineText(precomposed);
    direct.combine(static_cast<std::uint64_t>(mainBundle()->hash()));
    EXPECT_TRUE(fed == direct);
    EXPECT_EQ(fed.finalize(), direct.finalize());

    SeededHasher decomposedFed(42);
    decomposedFed.combine(std::uint64_t{7});
    decomposedFed.combineText("before");
    TypeParam(decomposed, mainBundle()).hash(decomposedFed);
    EXPECT_TRUE(decomposedFed == direct) << "equal names feed the hasher alike";
}

// The static_asserts require that neither handle type converts to the other and that
// ResourceBundleClass cannot be built without arguments; the loop shows that the handle's type is
// not part of its hash.
TEST(ResourceHandleTypesTest, ColourAndImageHandlesAreDistinctTypesWithTheSameHash)
{
    static_assert(!std::is_convertible_v<ColorResource, ImageResource>);
    static_assert(!std::is_convertible_v<ImageResource, ColorResource>);
    static_assert(!std::is_default_constructible_v<ResourceBundleClass>);
    const ColorResource colour("accent", mainBundle());
    const ImageResource image("accent", mainBundle());
    for (std::int64_t seed : {std::int64_t{0}, std::int64_t{3}, std::int64_t{-1}})
        EXPECT_EQ(colour.hashValue(seed), image.hashValue(seed));
}

TEST(SeededHasherTest, DependsOnSeedValuesAndOrder)
{
    auto hashOf = [](std::int64_t seed, std::initializer_list<std::uint64_t> values) {
        SeededHasher hasher(seed);
        for (auto value : values) hasher.combine(value);
        return hasher.finalize();
    };
    EXPECT_EQ(hashOf(1, {1, 2}), hashOf(1, {1, 2}));
    EXPECT_NE(hashOf(1, {1, 2}), hashOf(2, {1, 2}));
    EXPECT_NE(hashOf(1, {1, 2}), hashOf(1, {2, 1}));
    // Appending a zero still changes the result, so each combined value counts and not only their
    // numeric sum.
    EXPECT_NE(hashOf(1, {1}), hashOf(1, {1, 0}));

    SeededHasher split(0), joined(0);
    split.combineText("ab");
    split.combineText("c");
    joined.combineText("a");
    joined.combineText("bc");
    // combineText keeps the boundary between texts: "ab" then "c" must differ from "a" then "bc".
    EXPECT_NE(split.finalize(), joined.finalize());
}

TEST(SeededHasherTest, FinalizeLeavesTheHasherUnchanged)
{
    SeededHasher hasher(5);
    hasher.combineText("x");
    const auto first = hasher.finalize();
    EXPECT_EQ(hasher.finalize(), first);
}

} // namespace
} // namespace plovex
