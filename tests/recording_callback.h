// A minimal host callback for framework tests: records every request and
// answers the few whose results the framework relies on. The instance under
// test carries a pointer to its RecordingHost in its record's cookie word.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "se_sdk2/protocol.h"

struct Request {
    int32_t opcode;
    int32_t index;
    int32_t value;
    void* ptr;
    float floatValue;
};

struct RecordingHost {
    std::vector<Request> requests;
    std::vector<ModuleEvent> queuedEvents;  // copies, as a host makes them
    int32_t pinCount = 0;
    uint32_t sampleClock = 0;
    uint32_t blockStartClock = 0;
    float* pinBuffer = nullptr;        // answer to HM_PIN_BUFFER
    int32_t cellValue = 0;             // what GH_GET_PIN_VALUE writes
    bool leaveCellsAlone = false;      // GH_GET_PIN_VALUE writes nothing
    std::deque<uint32_t> nextCells;    // answers to the next GH_GET_PIN_VALUE requests, before cellValue
    const char* pinText = nullptr;     // answer to GH_GET_PIN_TEXT
    std::u16string wideText;           // served by GH_GET_PIN_WIDE_TEXT
    std::string textWritten;           // copy of the last GH_SET_PIN_TEXT text

    int32_t answer(const Request& r, bool gui) {
        requests.push_back(r);
        if (gui) {
            switch (r.opcode) {
            case GH_SET_PIN_TEXT: textWritten = static_cast<const char*>(r.ptr); return 0;
            case GH_GET_PIN_VALUE:
                if (leaveCellsAlone) return 0;
                if (!nextCells.empty()) {
                    std::memcpy(&cellValue, &nextCells.front(), 4);
                    nextCells.pop_front();
                }
                std::memcpy(r.ptr, &cellValue, 4);
                return 0;
            case GH_GET_PIN_TEXT: return static_cast<int32_t>(reinterpret_cast<intptr_t>(pinText));
            case GH_GET_PIN_WIDE_TEXT:
                if (r.ptr == nullptr) return static_cast<int32_t>(wideText.size() + 1);
                std::memcpy(r.ptr, wideText.c_str(), (wideText.size() + 1) * sizeof(char16_t));
                return 0;
            default: return 0;
            }
        }
        switch (r.opcode) {
        case HM_PIN_COUNT: return pinCount;
        case HM_SAMPLE_CLOCK: return static_cast<int32_t>(sampleClock);
        case HM_BLOCK_START_CLOCK: return static_cast<int32_t>(blockStartClock);
        case HM_PIN_BUFFER: return static_cast<int32_t>(reinterpret_cast<intptr_t>(pinBuffer));
        case HM_QUEUE_EVENT: queuedEvents.push_back(*static_cast<ModuleEvent*>(r.ptr)); return 0;
        default: return 0;
        }
    }

    std::vector<Request> requestsWith(int32_t opcode) const {
        std::vector<Request> found;
        for (const Request& r : requests)
            if (r.opcode == opcode) found.push_back(r);
        return found;
    }

    static int32_t TQ_CDECL dspCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                        float floatValue) {
        auto* host = static_cast<RecordingHost*>(static_cast<DspPlugRecord*>(record)->hostCookie);
        return host->answer({opcode, index, value, ptr, floatValue}, false);
    }

    static int32_t TQ_CDECL guiCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                        float floatValue) {
        auto* host = static_cast<RecordingHost*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
        return host->answer({opcode, index, value, ptr, floatValue}, true);
    }
};

// The 32-bit words of a record, read through raw memory.
template <class Record>
std::vector<uint32_t> wordsOf(const Record& record) {
    std::vector<uint32_t> words(sizeof(Record) / 4);
    std::memcpy(words.data(), &record, sizeof(Record));
    return words;
}

template <class T>
uint32_t wordOf(T value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(T) < 4 ? sizeof(T) : 4);
    return word;
}
