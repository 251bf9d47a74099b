// The session's table links through the engine interface, and the text
// scramble.

#include <algorithm>
#include <string>
#include <vector>

#include "access/session/NvxLocSessLinkModel.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"

namespace {

constexpr char16_t kLineSeparator = u'\r';

std::vector<std::u16string> LinkLines(const TNvxAdlModel& Model) {
  std::vector<std::u16string> lines;
  for (int32_t position = 1; position <= Model.LinkCount(); ++position) lines.push_back(Model.GetLinkText(position));
  return lines;
}

std::vector<std::u16string_view> SplitLines(std::u16string_view Text) {
  std::vector<std::u16string_view> lines;
  while (!Text.empty()) {
    const size_t end = Text.find(kLineSeparator);
    const std::u16string_view line = Text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::u16string_view::npos) break;
    Text.remove_prefix(end + 1);
  }
  return lines;
}

// Empties the model and adds Lines in order: true when every one was added.
bool ReplaceLinks(TNvxAdlModel& Model, const std::vector<std::u16string_view>& Lines) {
  Model.ClearLinks();
  for (const std::u16string_view line : Lines)
    if (Model.AddLink(line, false) < 0) return false;
  return true;
}

} // namespace

int16_t NvxSetPrimaryTable(int16_t Session, int16_t Table) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    if (NvxTableKind(Table) != kNvxLocalObject || NvxTableSessionOf(Table) != Session)
      return NvxApiRaw(TNvxApiCode::CannotOpenTable);
    const int16_t set = session.LinkModel().SetPrimarySlot(NvxTableSlotOf(Table));
    return set < 0 ? set : int16_t{0};
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.SetPrimaryTable(Table); }));
}

int16_t NvxAddTableLink(int16_t Session, const char* Link) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    const int16_t added = session.LinkModel().AddLink(NvxAnsiToWide(NvxArgText(Link)), false);
    return added < 0 ? added : int16_t{0};
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.AddTableLink(Link); }));
}

int16_t NvxSetTableLinks(int16_t Session, const char16_t* Links) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    TNvxAdlModel& model = session.LinkModel();
    TNvxAdlModel::TLinkList before = model.SavedLinks();
    if (ReplaceLinks(model, SplitLines(NvxArgText(Links)))) return 0;
    // All lines or none: the links the model had come back as they were.
    model.RestoreLinks(std::move(before));
    return NvxApiRaw(TNvxApiCode::BadEquateJoin);
  });
}

int32_t NvxGetTableLinks(int16_t Session, char16_t* Buffer, int32_t Maximum) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int32_t {
    std::u16string text;
    for (const std::u16string& line : LinkLines(session.LinkModel())) {
      if (!text.empty()) text += kLineSeparator;
      text += line;
    }
    NvxCopyToWideBuffer(text, Buffer, Maximum);
    return static_cast<int32_t>(text.size());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetTableLinks(Buffer, Maximum); }));
}

void NvxScrambleText(char* Text) {
  if (Text == nullptr) return;
  try {
    std::string text(Text);
    NvxReverseComplementStr(text);
    // 0xFF would become the terminator and cut the text: it stays 0xFF. The
    // other bytes map among themselves, so twice still gives the text back
    // and a text without 0xFF scrambles as it always did.
    std::replace(text.begin(), text.end(), '\0', '\xff');
    std::copy(text.begin(), text.end(), Text);
  } catch (...) {
    // Memory for the copy ran out: the text stays as it was.
  }
}
