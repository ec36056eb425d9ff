#include "host/validate/repro.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/base/numbers.h"
#include "host/base/output_system.h"
#include "host/base/text.h"
#include "host/platform/platform.h"
#include "host/scenario/script.h"
#include "host/scenario/tokens.h"
#include "host/validate/checks.h"
#include "host/validate/isolation.h"
#include "host/validate/random_inputs.h"

namespace tqhost {

namespace {

using scenario::Step;
using scenario::Word;

// The steps up to DM_OPEN or GM_INITIALISE, which stay.
size_t fixedSteps(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].command == "open" || steps[i].command == "initialise") return i + 1;
    return 1;
}

// The line of a written scenario (comments left out) at which its last
// command starts: a repeat block is one command, from repeat to end.
size_t lastCommandLine(const std::vector<Step>& steps) {
    if (steps.back().command == "end")
        for (size_t i = steps.size(); i-- > 0;)
            if (steps[i].command == "repeat") return i + 1;
    return steps.size();
}

// How a scenario played: its exit code, what it wrote on standard error, and
// the name its messages start with.
struct Played {
    int exitCode = -1;
    std::string err;
    std::string name;
};

Played playHere(const Library& library, const std::string& text) {
    std::istringstream script(text);
    std::ostringstream out, err;
    Played played{0, "", "repro"};
    played.exitCode = runScript(library, script, played.name, out, err);
    played.err = err.str();
    return played;
}

// `tqhost run LIB FILE` of the scenario, written for it into the temporary folder.
Played playInAChild(const Library& library, const std::string& text) {
    static int made = 0;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("tqhost-repro-" + std::to_string(output_system::processId()) + "-" + std::to_string(++made) + ".run");
    if (!(std::ofstream(file, std::ios::binary) << text)) throw HostError("cannot write " + file.string());
    const ChildRun run = runChild({toolExecutable(), "run", library.path(), file.string()}, kDefaultTimeoutMs, "");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return {run.exited ? run.exitCode : -1, run.err, file.string()};
}

// The steps that go on for a count (frames, ticks, milliseconds): two in a
// row are one of both counts.
bool counts(const Step& step) {
    return (step.command == "process" || step.command == "tick" || step.command == "wait") && step.args.size() == 1;
}

// The settings among the fixed steps that a failure may not need.
bool setting(const Step& step) { return step.command == "time" || step.command == "echo"; }

// A whole number as plain as it may be: its first digit, then its first two,
// the rest zeros ("-1234567" gives "-1000000", "-1200000").
std::vector<std::string> plainerWholes(const std::string& text) {
    std::vector<std::string> plainer;
    const size_t sign = text.starts_with('-') ? 1 : 0;
    for (size_t digits = 1; digits <= 2 && sign + digits < text.size(); ++digits) {
        const std::string rounded = text.substr(0, sign + digits) + std::string(text.size() - sign - digits, '0');
        if (rounded != text) plainer.push_back(rounded);
    }
    return plainer;
}

// Whether the steps, played as a scenario without those of the half `name`
// (its creation, and every step while it is current), pass; their last
// step, the expectation, is not one of them.
bool passesWithoutHalf(const Library& library, const std::vector<Step>& steps, const std::string& name) {
    std::vector<Step> without;
    std::string current;
    for (const Step& step : steps) {
        if (step.command == "dsp" || step.command == "gui") current = step.args.size() > 1 ? step.args[1].text : "";
        if (step.command == "use" && !step.args.empty() && step.args[0].text != "dsp" && step.args[0].text != "gui")
            current = step.args[0].text;
        if (current != name) without.push_back(step);
    }
    if (current == name) return false;
    std::istringstream script(scenario::writeScenario({}, without));
    std::ostringstream out, err;
    return runScript(library, script, "repro", out, err) == kExitOk;
}

// Whether the recording's steps fail at their end, as the check did, and
// pass without the half it names in passesWithout.
bool showsTheFailure(const Library& library, const Recording& recording) {
    return recording.expectsTheFailure && failsAtTheEnd(library, recording.steps, recording.freshPack) &&
           (recording.passesWithout.empty() || passesWithoutHalf(library, recording.steps, recording.passesWithout));
}

class Shrinker {
public:
    Shrinker(const Library& library, std::vector<Step> steps, double seconds, const ShrinkRules& rules)
        : m_library(library), m_bound(seconds), m_steps(std::move(steps)), m_fixed(fixedSteps(m_steps)),
          m_kept(std::max<size_t>(1, rules.keptAtTheEnd)), m_passesWithout(rules.passesWithout),
          m_freshPack(rules.freshPack) {}

    std::vector<Step> run() {
        fewerRepetitions();
        mergeCounts();
        // A drop can make one before it droppable (a line that makes a
        // half current, once the steps that used it are gone): again, while
        // they get fewer.
        for (size_t before = 0; m_steps.size() != before && !m_bound.over();) {
            before = m_steps.size();
            dropSteps();
        }
        unwrapSingleRepetitions();
        mergeCounts();
        fewerSplits();
        shortenCounts();
        simplifySettings();
        simplifyValues();
        return std::move(m_steps);
    }

private:
    // Takes the candidate when it still fails at its end.
    bool tried(std::vector<Step> candidate) {
        if (m_bound.over() || !failsAtTheEnd(m_library, candidate, m_freshPack) ||
            !(m_passesWithout.empty() || passesWithoutHalf(m_library, candidate, m_passesWithout)))
            return false;
        m_steps = std::move(candidate);
        return true;
    }

    std::vector<Step> without(size_t i) const {
        std::vector<Step> fewer = m_steps;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        return fewer;
    }

    bool droppable(size_t i) const { return i >= m_fixed && i + m_kept < m_steps.size(); }

    // Consecutive process calls as one (the same calls at the same block
    // size), and so ticks and waits.
    void mergeCounts() {
        std::vector<Step> merged;
        for (const Step& step : m_steps) {
            if (counts(step) && !merged.empty() && merged.back().command == step.command && counts(merged.back()))
                merged.back().args[0].text =
                    std::to_string(std::stoull(merged.back().args[0].text) + std::stoull(step.args[0].text));
            else
                merged.push_back(step);
        }
        if (merged.size() < m_steps.size()) tried(std::move(merged));
    }

    // Halves, quarters, ... down to single steps, each run of them dropped
    // where the steps still fail without it.
    void dropSteps() {
        for (size_t chunk = std::max<size_t>(1, m_steps.size() / 2);; chunk /= 2) {
            for (size_t at = m_fixed; at + m_kept < m_steps.size() && !m_bound.over();) {
                std::vector<Step> candidate;
                for (size_t i = 0; i < m_steps.size(); ++i)
                    if (!(droppable(i) && i >= at && i < at + chunk)) candidate.push_back(m_steps[i]);
                if (candidate.size() == m_steps.size() || !tried(std::move(candidate))) at += chunk;
            }
            if (chunk == 1) return;
        }
    }

    // The splits of a process call (process N split OFFSET...) as few as
    // still fail: one at 1, the first alone, or each dropped in turn.
    void fewerSplits() {
        for (size_t i = 0; i < m_steps.size(); ++i) {
            const std::vector<Word> args = m_steps[i].args;
            if (m_steps[i].command != "process" || args.size() < 3) continue;
            auto withSplits = [&](std::vector<Word> splits) {
                std::vector<Step> candidate = m_steps;
                candidate[i].args = {args[0], args[1]};
                candidate[i].args.insert(candidate[i].args.end(), splits.begin(), splits.end());
                return tried(std::move(candidate));
            };
            if (withSplits({Word{"1"}}) || (args.size() > 3 && withSplits({args[2]}))) continue;
            for (size_t k = m_steps[i].args.size(); k-- > 2 && m_steps[i].args.size() > 3;) {
                std::vector<Word> splits(m_steps[i].args.begin() + 2, m_steps[i].args.end());
                splits.erase(splits.begin() + static_cast<std::ptrdiff_t>(k - 2));
                withSplits(std::move(splits));
            }
        }
    }

    // The count of step i (its first word) as small as still fails: 1, the
    // usual case, else the gap between a count that passes and one that
    // fails halved until they meet.
    void leastCount(size_t i) {
        auto fails = [&](unsigned long long count) {
            std::vector<Step> candidate = m_steps;
            candidate[i].args[0].text = std::to_string(count);
            return tried(std::move(candidate));
        };
        unsigned long long failing = std::stoull(m_steps[i].args[0].text), passing = 1;
        if (failing <= 1 || fails(1)) return;
        while (failing - passing > 1 && !m_bound.over()) {
            const unsigned long long middle = passing + (failing - passing) / 2;
            (fails(middle) ? failing : passing) = middle;
        }
    }

    // Each repeat block as few repetitions as still fail.
    void fewerRepetitions() {
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].command == "repeat") leastCount(i);
    }

    // A repeat block of one repetition as its lines alone.
    void unwrapSingleRepetitions() {
        for (size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i].command != "repeat" || m_steps[i].args[0].text != "1") continue;
            const auto end = std::find_if(m_steps.begin() + static_cast<long>(i), m_steps.end(),
                                          [](const Step& step) { return step.command == "end"; });
            if (end == m_steps.end()) continue;
            std::vector<Step> candidate = m_steps;
            candidate.erase(candidate.begin() + (end - m_steps.begin()));
            candidate.erase(candidate.begin() + static_cast<long>(i));
            if (tried(std::move(candidate))) m_fixed = fixedSteps(m_steps);
        }
    }

    // Each process call (cut or whole), tick or wait as short as still fails.
    void shortenCounts() {
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (counts(m_steps[i]) || m_steps[i].command == "process") leastCount(i);
    }

    // The clock's start and the echo left out where the failure does not
    // need them; a start it needs as plain as still fails.
    void simplifySettings() {
        for (size_t i = 0; i < m_fixed;) {
            if (setting(m_steps[i]) && tried(without(i)))
                --m_fixed;
            else
                ++i;
        }
        for (size_t i = 0; i < m_steps.size(); ++i) {
            if ((m_steps[i].command != "time" && m_steps[i].command != "wait") || m_steps[i].args.size() != 1) continue;
            for (const std::string& plainer : plainerWholes(m_steps[i].args[0].text)) {
                std::vector<Step> candidate = m_steps;
                candidate[i].args[0].text = plainer;
                if (tried(std::move(candidate))) break;
            }
        }
    }

    // A value as plain as still fails: 0, 1, the whole number nearest, three
    // digits; an empty text; a constant in place of noise. The last step
    // too, when it is the write in which the module faults.
    void simplifyValues() {
        for (size_t i = m_fixed; i < m_steps.size(); ++i) {
            const Step& step = m_steps[i];
            if (step.command != "set" || step.args.size() < 2) continue;
            std::vector<std::vector<Word>> plainer;
            if (step.args[1].quoted) {
                plainer.push_back({step.args[0], Word{"", true}});
            } else {
                for (const char* constant : {"0", "1"}) plainer.push_back({step.args[0], Word{constant}});
                if (const std::optional<double> number = parseNumber(step.args[1].text); number && step.args.size() == 2) {
                    plainer.push_back({step.args[0], Word{shortestText(std::round(*number))}});
                    std::ostringstream threeDigits;
                    threeDigits.precision(3);
                    threeDigits << *number;
                    plainer.push_back({step.args[0], Word{threeDigits.str()}});
                }
            }
            for (std::vector<Word>& args : plainer) {
                if (args == step.args) break;  // the value is as plain as those left
                std::vector<Step> candidate = m_steps;
                candidate[i].args = std::move(args);
                if (tried(std::move(candidate))) break;
            }
        }
    }

    const Library& m_library;
    checks::TimeBound m_bound;
    std::vector<Step> m_steps;
    size_t m_fixed;
    size_t m_kept;
    std::string m_passesWithout;
    bool m_freshPack;
};

}  // namespace

void recordOpened(Recording& recording, const DspInstance& dsp, const ModuleInfo& module, const std::string& name) {
    if (name.empty()) {
        recording.restart();
        recording.add("dsp", {Word{module.id, true}});
    } else {
        recording.add("dsp", {Word{module.id, true}, Word{name}});
    }
    recording.add("samplerate", {Word{shortestText(dsp.sampleRate())}});
    if (dsp.announcedBlockSize() == dsp.blockSize())
        recording.add("blocksize", {Word{std::to_string(dsp.blockSize())}});
    else
        recording.add("blocksize", {Word{std::to_string(dsp.announcedBlockSize())}, Word{"calls"},
                                    Word{std::to_string(dsp.blockSize())}});
    recording.add("open");
}

void recordStreamingNoise(Recording& recording, const DspDrive& drive, uint32_t seed) {
    const std::vector<int>& inputs = drive.pins().audioIn;
    for (size_t i = 0; i < inputs.size(); ++i)
        recording.add("set", {scenario::pinWord(drive.dsp().pin(inputs[i])), Word{"noise"},
                              Word{std::to_string(inputNoiseSeed(seed, i))}});
    for (int pin : inputs) recording.add("status", {scenario::pinWord(drive.dsp().pin(pin)), Word{"streaming"}});
}

void recordChange(Recording& recording, const DspInstance& dsp, const PinEntry& pin) {
    const bool text = pin.datatype == DT_STRING;
    recording.add("set", {scenario::pinWord(pin), scenario::valueWord(pin, text ? 0.0 : dsp.value(pin.tableIndex),
                                                                      text ? dsp.text(pin.tableIndex) : "")});
    recording.add("status", {scenario::pinWord(pin), Word{"one-shot"}});
}

void recordProcess(Recording& recording, uint32_t frames, std::span<const uint32_t> splits) {
    std::vector<Word> args = {Word{std::to_string(frames)}};
    if (!splits.empty()) args.push_back(Word{"split"});
    for (uint32_t offset : splits) args.push_back(Word{std::to_string(offset)});
    recording.add("process", std::move(args));
}

void recordCycles(Recording& recording, const ModuleInfo& module, bool dsp, int cycles, std::vector<Step> start) {
    recording.restart();
    recording.add("repeat", {Word{std::to_string(cycles)}});
    recording.add(dsp ? "dsp" : "gui", {Word{module.id, true}});
    for (Step& step : start) recording.steps.push_back(std::move(step));
    recording.add("close");
    recording.add("end");
}

Word setRandomGuiInput(GuiInstance& gui, const PinEntry& pin, std::mt19937& random) {
    if (pin.datatype == DT_STRING) {
        std::string text = checks::randomText(random);
        gui.setText(pin.tableIndex, text);
        return {std::move(text), true};
    }
    const double value = checks::randomPinValue(pin, random);
    gui.setValue(pin.tableIndex, value);
    return scenario::valueWord(pin, value, "");
}

Word cellWord(const GuiInstance& gui, const PinEntry& pin) {
    if (gui.isUnset(pin.tableIndex)) return {"unset"};
    const bool text = pin.datatype == DT_STRING;
    return scenario::valueWord(pin, text ? 0.0 : gui.value(pin.tableIndex), text ? gui.text(pin.tableIndex) : "");
}

bool failsAtTheEnd(const Library& library, const std::vector<Step>& steps, bool freshPack) {
    if (steps.empty()) return false;
    const std::string text = scenario::writeScenario({}, steps);
    const Played played = freshPack ? playInAChild(library, text) : playHere(library, text);
    if (played.exitCode != kExitExpectationFailed) return false;
    const std::string prefix = played.name + ":";
    const size_t first = lastCommandLine(steps);
    std::istringstream failures(played.err);
    for (std::string line; std::getline(failures, line);) {
        if (!line.starts_with(prefix)) return false;
        const size_t at = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
        if (at < first || at > steps.size()) return false;
    }
    return true;
}

std::optional<size_t> firstSampleApart(const DspTrace& a, const DspTrace& b) {
    for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i)
        if (!scenario::closeEnough(std::bit_cast<float>(a.samples[i]), std::bit_cast<float>(b.samples[i]))) return i;
    return std::nullopt;
}

std::vector<Step> shrink(const Library& library, std::vector<Step> steps, double seconds, const ShrinkRules& rules) {
    return Shrinker(library, std::move(steps), seconds, rules).run();
}

std::optional<std::string> reproScenario(const Library& library, const Recording& recording,
                                         const std::vector<std::string>& comments) {
    Recording chosen = recording;
    if (!showsTheFailure(library, chosen) && recording.otherwise) {
        chosen.steps.back() = *recording.otherwise;
        chosen.passesWithout.clear();
        chosen.freshPack = true;
    }
    if (!showsTheFailure(library, chosen)) return std::nullopt;
    std::vector<std::string> opening = comments;
    opening.push_back(chosen.shrinkable ? "the check's drive, shrunk to the steps that still fail" : "the check's drive");
    if (chosen.endsInAFault) opening.back() += "; the host reports the module's fault at the line that makes it";
    const ShrinkRules rules{chosen.keptAtTheEnd, chosen.passesWithout, chosen.freshPack};
    return scenario::writeScenario(opening, chosen.shrinkable ? shrink(library, chosen.steps, 3.0, rules)
                                                              : chosen.steps);
}

std::string reproFileName(const std::string& moduleId, const std::string& check, int repetition) {
    std::string name = moduleId;
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) c = '_';
    name += "." + check;
    if (repetition > 1) name += "." + std::to_string(repetition);
    return name + ".run";
}

}  // namespace tqhost
