// The pack's two exports, through the built library file as a host loads it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "modules/module_list.h"
#include "tests/pack.h"
#include "tests/recording_callback.h"
#include "tests/test_files.h"

namespace {

// The rows the pack must report, in order, are its modules' descriptors
// (modules/module_list.h, which the catalogue follows by a compile-time check).
// The identifiers are also held to the pin tables typed again in
// pin_tables_test.cpp, and names and about texts to the committed reference
// in docs/ (module_reference_test.cpp).
constexpr uint32_t kModuleCount = std::size(kModules);

class Catalogue : public ::testing::Test {
protected:
    const tqhost::Library& library = pack();
};

TEST_F(Catalogue, ReportsEveryRowOfTheModuleListExactly) {
    for (uint32_t index = 0; index < kModuleCount; ++index) {
        const ModuleDescriptor& expected = *kModules[index];
        ModuleProperties props{};
        ASSERT_EQ(library.getModuleProperties(index, &props), 1) << "index " << index;
        const std::vector<uint32_t> words = wordsOf(props);
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[0])), expected.name);
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[1])), expected.id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[2]))), expected.about)
            << "index " << index;
        EXPECT_EQ(words[3], 512u);
        EXPECT_EQ(words[4], 256u);
        EXPECT_EQ(words[5], 2230u);
    }
    EXPECT_EQ(library.modules().size(), kModuleCount);
}

TEST_F(Catalogue, IndexOutOfRangeWritesOnlyTheSdkVersion) {
    for (uint32_t index : {kModuleCount, 0xFFFFFFFFu, static_cast<uint32_t>(-1), 1000u}) {
        ModuleProperties props;
        std::memset(&props, 0xA5, sizeof props);
        EXPECT_EQ(library.getModuleProperties(index, &props), 0) << "index " << index;
        const std::vector<uint32_t> words = wordsOf(props);
        EXPECT_EQ(words[5], 2230u);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(words[w], 0xA5A5A5A5u) << "word " << w << " of index " << index;
    }
}

TEST_F(Catalogue, MakeModuleCreatesBothHalvesOfEveryRow) {
    RecordingHost host;
    std::set<uint32_t> built, everyRow;
    for (uint32_t index = 0; index < kModuleCount; ++index) {
        everyRow.insert(index);
        void* dsp = library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host);
        void* gui = library.makeModule(index, MODULE_KIND_GUI, &RecordingHost::guiCallback, &host);
        EXPECT_EQ(dsp == nullptr, gui == nullptr) << "index " << index << ": one half built without the other";
        if (dsp == nullptr || gui == nullptr) continue;
        built.insert(index);
        auto* dspRecord = static_cast<DspPlugRecord*>(dsp);
        auto* guiRecord = static_cast<GuiPlugRecord*>(gui);
        EXPECT_EQ(dspRecord->magic, DSP_RECORD_MAGIC);
        EXPECT_EQ(guiRecord->magic, GUI_RECORD_MAGIC);
        EXPECT_EQ(dspRecord->hostCookie, &host);
        EXPECT_EQ(guiRecord->hostCookie, &host);
        void* second = library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host);
        EXPECT_NE(second, dsp);
        for (void* record : {dsp, second})
            EXPECT_EQ(static_cast<DspPlugRecord*>(record)->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0), 1);
        EXPECT_EQ(guiRecord->dispatchEntry(gui, GM_CLOSE, 0, 0, nullptr, 0), 1);
    }
    EXPECT_EQ(built, everyRow);
}

// What GM_TICK answers, for the GUI half of every row: the answer its
// descriptor gives, 1 where the module overrides onTick and 0 elsewhere.
TEST_F(Catalogue, TickAnswersOneWhereTheModuleOverridesOnTickAndZeroElsewhere) {
    ASSERT_EQ(library.modules().size(), kModuleCount);
    for (const tqhost::ModuleInfo& module : library.modules()) {
        tqhost::GuiInstance gui(library, module.index);
        gui.initialise(0);
        EXPECT_EQ(gui.dispatch(GM_TICK), kModules[module.index]->guiTickAnswer) << module.id;
    }
}

TEST_F(Catalogue, MakeModuleRefusesUnknownKindsAndIndexes) {
    RecordingHost host;
    for (int32_t kind : {0, 3, -1}) EXPECT_EQ(library.makeModule(14, kind, &RecordingHost::dspCallback, &host), nullptr);
    for (uint32_t index : {kModuleCount, 0xFFFFFFFFu})
        EXPECT_EQ(library.makeModule(index, MODULE_KIND_DSP, &RecordingHost::dspCallback, &host), nullptr);
}

// The pack compiles the descriptors for its catalogue strings only: their
// reference text is the host tool's and never reaches the library file.
TEST_F(Catalogue, ThePackCarriesNoReferenceText) {
    const std::string file = fileText(library.path());
    for (const ModuleDescriptor* module : kModules) {
        ASSERT_NE(file.find(module->about), std::string::npos) << module->id << ": its about text, which the pack holds";
        EXPECT_EQ(file.find(module->doc.summary), std::string::npos) << module->id << ": its summary";
        for (const char* note : module->doc.notes) EXPECT_EQ(file.find(note), std::string::npos) << module->id << ": " << note;
        for (const PinDoc& pin : module->doc.pins) {
            if (std::strlen(pin.meaning) <= 40) continue;  // a short meaning may match a pin name or a message
            EXPECT_EQ(file.find(pin.meaning), std::string::npos) << module->id << ": " << pin.meaning;
        }
    }
}

// A count written out in words, as the README and the install text give the
// number of modules ("sixteen"); up to 99.
std::string countInWords(size_t n) {
    static const char* const kUnits[] = {"zero",    "one",     "two",       "three",    "four",
                                         "five",    "six",     "seven",     "eight",    "nine",
                                         "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                         "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (n < 20) return kUnits[n];
    return std::string(kTens[n / 10]) + (n % 10 != 0 ? std::string("-") + kUnits[n % 10] : "");
}

// Every "N modules" of the texts a user reads first says as many as the catalogue holds.
TEST_F(Catalogue, TheReadmeAndTheInstallTextCountItsModules) {
    std::set<std::string> numbers;
    for (size_t n = 0; n < 100; ++n) numbers.insert(countInWords(n));
    const std::string expected = countInWords(library.modules().size());
    for (const char* name : {"README.md", "packaging/INSTALL.txt"}) {
        const std::string text = fileText(std::string(TQ_SOURCE_DIR) + "/" + name);
        const std::regex countedModules("([A-Za-z-]+)\\s+modules\\b");
        int counts = 0;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), countedModules); match != std::sregex_iterator();
             ++match) {
            std::string word = (*match)[1];
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (numbers.count(word) == 0) continue;
            ++counts;
            EXPECT_EQ(word, expected) << name << ": \"" << match->str() << "\"";
        }
        EXPECT_GT(counts, 0) << name << " no longer counts the modules";
    }
}

}  // namespace
