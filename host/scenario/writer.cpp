/*
 * Builds scenario lines from words: pinWord and valueWord decide what is quoted, and writeScenario
 * joins comments and steps into one text.
 */
#include "host/scenario/writer.h"

#include "host/base/text.h"
#include "host/scenario/tokens.h"

namespace tqhost::scenario {

Word pinWord(const PinEntry& pin) { return {pin.name, true}; }

Word valueWord(const PinEntry& pin, double value, const std::string& text) {
    if (pin.datatype == DT_STRING) return {text, true};
    return {formatNumber(value, pin.datatype)};
}

std::string writeScenario(const std::vector<std::string>& comments, const std::vector<Step>& steps) {
    std::string text;
    for (const std::string& comment : comments) text += "# " + oneLine(comment) + '\n';
    for (const Step& step : steps) {
        // The command and bare words go out unchanged, so they must hold no blanks, at which the
        // tokenizer would split them.
        text += step.command;
        // quotedText writes the escapes the tokenizer reads back.
        for (const Word& word : step.args) text += ' ' + (word.quoted ? quotedText(word.text) : word.text);
        text += '\n';
    }
    return text;
}

}  // namespace tqhost::scenario
