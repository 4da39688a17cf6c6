// The keys of an XML entitlements property list, for a listing that links no property-list
// library: entitlements are a flat dictionary of keys, so the top dictionary's <key>
// elements are all a listing needs. Nested dictionaries are stepped over by depth.
#include <string_view>

#include "otool/macho/CodeSignature.h"

namespace obrelle::macho {

namespace {

// The five entities XML defines; others are left as they are written.
std::string unescaped(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.substr(i, entity.size()) != entity) continue;
      out.push_back(character);
      i += entity.size();
      replaced = true;
      break;
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> entitlementKeys(std::span<const unsigned char> xml) {
  const std::string_view text(reinterpret_cast<const char*>(xml.data()), xml.size());
  std::vector<std::string> keys;
  int depth = 0;
  bool sawDictionary = false;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<dict>")) {
      ++depth;
      sawDictionary = true;
    } else if (rest.starts_with("</dict>")) {
      if (--depth < 0) return std::nullopt;
    } else if (rest.starts_with("<dict/>")) {
      sawDictionary = true;
    } else if (rest.starts_with("<key>") && depth == 1) {
      const std::size_t end = rest.find("</key>");
      if (end == std::string_view::npos) return std::nullopt;
      keys.push_back(unescaped(rest.substr(5, end - 5)));
      at += end;  // on past the key, so no text is searched twice
    }
  }
  if (!sawDictionary || depth != 0) return std::nullopt;
  return keys;
}

}  // namespace obrelle::macho
