// Scenarios written by the tool (the validator's scenario of a failure), as
// a person would write them: a comment, then a command a line, each read
// back by the tokenizer (tokens.h) as the words it was given.
#pragma once

#include <string>
#include <vector>

#include "host/engine/pin_table.h"

namespace tqhost::scenario {

// A word of a written line; quoted words (pin names, texts) keep any byte.
struct Word {
    std::string text;
    bool quoted = false;
    bool operator==(const Word&) const = default;
};

// One line: a command and its words.
struct Step {
    std::string command;
    std::vector<Word> args;
    bool operator==(const Step&) const = default;
};

// The pin by its name, in quotes.
Word pinWord(const PinEntry& pin);
// A value for the pin as scenarios show it: a number, or a text in quotes.
Word valueWord(const PinEntry& pin, double value, const std::string& text);

// "# " and each comment line (line breaks in it become blanks), then a step a line.
std::string writeScenario(const std::vector<std::string>& comments, const std::vector<Step>& steps);

}  // namespace tqhost::scenario
