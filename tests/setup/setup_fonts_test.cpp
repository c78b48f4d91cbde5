// Which installed family draws a requested one, over a given set of installed families.
#include <gtest/gtest.h>

#include "setup/setup_fonts.h"

namespace zrv::setup {
namespace {

using Families = std::vector<std::string>;

// The resolver sees this list through a callback, so the tests don't depend on the fonts of the
// machine they run on.
const Families kWindowsFamilies = {"Impact",   "Arial Black", "Segoe UI Black",      "Segoe UI",
                                   "Arial",    "Tahoma",      "Microsoft Sans Serif", "Verdana"};

// Must stay where it was built: the logging callback holds this, so a copied or moved Resolver
// would still log into the old object's lines. lines is declared before resolver, so it exists
// first and is destroyed last.
struct Resolver {
    explicit Resolver(Families installed, std::string hidden = "")
        : resolver([installed] { return installed; }, std::move(hidden),
                   [this](const std::string& line) { lines.push_back(line); }) {}
    std::vector<std::string> lines;
    FontResolver resolver;
};

TEST(FontResolution, LookAlikesInOrderWithTheirFactors) {
    struct Case {
        const char* hidden;
        const char* requested;
        const char* family;
        float factor;
        bool bold;
        const char* line;
    };
    // The hidden names are taken out of kWindowsFamilies before the choice. In the third row
    // Impact, Arial Black and Segoe UI Black are gone, so Segoe UI stands in at 0.80 and in bold.
    // In the last row Verdana and Microsoft Sans Serif are still installed, yet the family comes
    // back empty: being installed is not enough to stand in for Impact.
    const Case cases[] = {
        {"", "Impact", "Impact", 1.0f, false, "[setup] fonte \"Impact\" -> \"Impact\"\n"},
        {"Impact", "Impact", "Arial Black", 0.72f, false,
         "[setup] fonte \"Impact\" -> \"Arial Black\" (alternativa)\n"},
        {"Impact;Arial Black;Segoe UI Black", "Impact", "Segoe UI", 0.80f, true,
         "[setup] fonte \"Impact\" -> \"Segoe UI\" (alternativa)\n"},
        {"Segoe UI;Tahoma", "Segoe UI", "Arial", 0.95f, false,
         "[setup] fonte \"Segoe UI\" -> \"Arial\" (alternativa)\n"},
        {"Impact;Arial Black;Segoe UI Black;Segoe UI;Arial;Tahoma", "Impact", "", 1.0f, false,
         "[setup] fonte \"Impact\" -> \"(sans-serif generica)\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        // A new resolver per row, because one resolver remembers its choices and would neither
        // list nor log again.
        Resolver r(kWindowsFamilies, c.hidden);
        const FontChoice& choice = r.resolver.resolve(c.requested);
        EXPECT_EQ(choice.family, c.family);
        EXPECT_FLOAT_EQ(choice.factor, c.factor);
        EXPECT_EQ(choice.bold, c.bold);
        // Stops the test here if nothing was logged, since the next line indexes lines[0].
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0], c.line);
    }
}

// An empty set differs from a set without a look-alike: the requested name is kept, not replaced
// by the generic family, and the log line reads as if it had been found.
TEST(FontResolution, NothingListedKeepsTheRequestedName) {
    Resolver r({});
    const FontChoice& choice = r.resolver.resolve("Impact");
    EXPECT_EQ(choice.family, "Impact");
    EXPECT_FLOAT_EQ(choice.factor, 1.0f);
    EXPECT_FALSE(choice.bold);
    EXPECT_EQ(r.lines, std::vector<std::string>{"[setup] fonte \"Impact\" -> \"Impact\"\n"});
}

TEST(FontResolution, EachFamilyIsListedAndLoggedOnce) {
    int enumerations = 0;
    std::vector<std::string> lines;
    FontResolver resolver(
        [&] {
            enumerations++;
            return Families{"Tahoma", "Arial Black"};
        },
        "", [&](const std::string& line) { lines.push_back(line); });
    // Six calls in three rounds, but one listing and two lines: the list and each family's choice
    // are kept from the first round.
    for (int paint = 0; paint < 3; paint++) {
        EXPECT_EQ(resolver.resolve("Impact").family, "Arial Black");
        EXPECT_EQ(resolver.resolve("Segoe UI").family, "Tahoma");
    }
    EXPECT_EQ(enumerations, 1);
    EXPECT_EQ(lines.size(), 2u);
}

TEST(FontResolution, HiddenNamesAreWholeNamesOutsideAscii) {
    // Hiding the only family empties the set (the requested name is kept); a part of it hides nothing
    // (the generic family stands in).
    Resolver whole({"Fonte Çedilha"}, "Fonte Çedilha");
    EXPECT_EQ(whole.resolver.resolve("Segoe UI").family, "Segoe UI");
    // The semicolon makes two names here, and neither equals the installed one. Matching by part
    // would empty the set and return "Segoe UI" instead of "".
    Resolver part({"Fonte Çedilha"}, "Fonte Ç;Çedilha");
    EXPECT_EQ(part.resolver.resolve("Segoe UI").family, "");
}

}  // namespace
}  // namespace zrv::setup
