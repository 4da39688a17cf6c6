// The bind, weak-bind and lazy-bind opcode streams of LC_DYLD_INFO(_ONLY). Only what names an
// import is kept (the symbol, its library, its weakness); addresses, types and addends are
// read past. Every opcode takes at least one byte, and no repeat count is ever looped over, so
// a stream costs no more than its length.
#include <cstdio>

#include "otool/macho/ByteCursor.h"
#include "otool/macho/SymbolReading.h"

namespace obrelle::macho {

namespace {

enum class Stream { Bind, WeakBind, LazyBind };

const char* streamLabel(Stream stream) {
  switch (stream) {
    case Stream::Bind:
      return "bind opcodes";
    case Stream::WeakBind:
      return "weak-bind opcodes";
    case Stream::LazyBind:
      return "lazy-bind opcodes";
  }
  return "";
}

struct BindState {
  std::string_view symbol;
  bool haveSymbol = false;
  std::uint8_t flags = 0;
  // Weak-bind entries name no library: they bind to the first definition in load order.
  std::int64_t ordinal = 0;
};

// One DO_BIND: the import it makes, or a fault when no symbol has been named yet.
std::string recordBind(const BindState& state, Stream stream, std::vector<ImportedSymbol>& imports) {
  if (!state.haveSymbol) return "a bind before any symbol is named";
  // A weak-bind entry flagged as a non-weak definition says the image defines the symbol
  // itself, and overrides the weak ones elsewhere: no import.
  if (stream == Stream::WeakBind && (state.flags & kBindSymbolNonWeakDefinition) != 0) return {};
  const std::int64_t ordinal = stream == Stream::WeakBind ? kOrdinalWeakLookup : state.ordinal;
  imports.push_back({std::string(state.symbol), ordinal, (state.flags & kBindSymbolWeakImport) != 0});
  return {};
}

// Reads one opcode and what follows it; answers a fault (empty when none) and sets done at
// the end of the stream.
std::string step(ByteCursor& cursor, Stream stream, BindState& state, std::vector<ImportedSymbol>& imports,
                 bool& done) {
  const std::uint8_t byte = *cursor.byte();
  const std::uint8_t immediate = byte & kBindImmediateMask;
  switch (byte & kBindOpcodeMask) {
    case kBindDone:
      // The lazy stream holds one run per stub, each ended by DONE, back to back.
      done = stream != Stream::LazyBind;
      return {};
    case kBindSetDylibOrdinalImm:
      state.ordinal = immediate;
      return {};
    case kBindSetDylibOrdinalUleb:
      if (const auto value = cursor.uleb()) {
        if (*value > 0xffff) return "library ordinal " + std::to_string(*value) + " is out of range";
        state.ordinal = static_cast<std::int64_t>(*value);
      }
      return {};
    case kBindSetDylibSpecialImm:
      // 0 stands for the image itself, 0xf..0xd (sign-extended) for -1..-3.
      state.ordinal = immediate == 0 ? 0 : static_cast<std::int64_t>(immediate) - 16;
      return {};
    case kBindSetSymbolTrailingFlagsImm:
      state.flags = immediate;
      if (const auto name = cursor.cString()) {
        state.symbol = *name;
        state.haveSymbol = true;
      }
      return {};
    case kBindSetTypeImm:
      return {};
    case kBindSetAddendSleb:
      cursor.sleb();
      return {};
    case kBindSetSegmentAndOffsetUleb:
    case kBindAddAddrUleb:
      cursor.uleb();
      return {};
    case kBindDoBind:
    case kBindDoBindAddAddrImmScaled:
      return recordBind(state, stream, imports);
    case kBindDoBindAddAddrUleb:
      cursor.uleb();
      return recordBind(state, stream, imports);
    case kBindDoBindUlebTimesSkippingUleb: {
      const auto count = cursor.uleb();
      cursor.uleb();
      if (cursor.failed() || *count == 0) return {};
      return recordBind(state, stream, imports);
    }
    case kBindThreaded:
      if (immediate == kBindThreadedSetOrdinalTableSizeUleb) {
        cursor.uleb();
        return {};
      }
      if (immediate == kBindThreadedApply) return {};
      break;
    default:
      break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(byte));
  return std::string("unknown opcode ") + text;
}

void readStream(ByteView bytes, Stream stream, const std::string& place, std::vector<ImportedSymbol>& imports,
                ProblemLog& problems) {
  ByteCursor cursor(bytes);
  BindState state;
  bool done = false;
  while (!done && !cursor.atEnd()) {
    const std::uint64_t at = cursor.offset();
    const std::string fault = step(cursor, stream, state, imports, done);
    if (!fault.empty()) {
      problems.add(place + " at offset " + std::to_string(at) + ": " + fault);
      return;
    }
    if (cursor.failed()) {
      problems.add(place + ": " + cursor.failure());
      return;
    }
  }
}

}  // namespace

void readBindOpcodeImports(const Image& image, const LoadCommandRecord& record, std::vector<ImportedSymbol>& imports,
                           ProblemLog& problems) {
  const auto command = record.as<DyldInfoCommand>();
  if (!command) return;  // too short: the reader names it
  const struct {
    Stream stream;
    std::uint32_t offset, size;
  } streams[] = {{Stream::Bind, command->bind_off, command->bind_size},
                 {Stream::WeakBind, command->weak_bind_off, command->weak_bind_size},
                 {Stream::LazyBind, command->lazy_bind_off, command->lazy_bind_size}};
  for (const auto& entry : streams) {
    if (entry.size == 0) continue;
    const char* label = streamLabel(entry.stream);
    if (const auto bytes = linkeditWindow(image, record, label, entry.offset, entry.size, problems))
      readStream(*bytes, entry.stream, commandPlace(record) + ": " + label, imports, problems);
  }
}

}  // namespace obrelle::macho
