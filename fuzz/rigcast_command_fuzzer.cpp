// Names and texts from the input through every command the streaming client builds: whatever
// is sent splits back into exactly its command's fields, and packets keep their layout.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/rigcast_client.h"
#include "net/rigcast_fake_socket.h"

namespace {

// Fields a command of that word has, the word included; 0 for a word the client never sends.
size_t fieldCount(const std::string& word) {
  // The 2 of DeleteActor, for example, is the word and one argument.
  static const std::map<std::string, size_t> kFields = {
      {"CreateActor", 5},    {"UpdateActor", 5},      {"DeleteActor", 2},      {"SetBoneId", 4},
      {"SetVisemeId", 4},    {"SetParamNameMap", 4},  {"SetActorPos", 5},      {"SetActorRot", 6},
      {"SetActorViseme", 5}, {"PlaySoundDynamic", 3}, {"StopSoundDynamic", 2}, {"SpeakText", 4},
      {"CreatePawn", 5}};
  auto found = kFields.find(word);
  // A split command has at least one field, so 0 matches none and an unknown word fails the check.
  return found == kFields.end() ? 0 : found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Texts separated by newlines.
  std::vector<std::string> texts;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      texts.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  // The last text needs no newline, and empty input still gives one empty text. Padding to four
  // makes at least three pairs: the lines a and b become a, b, x, x, used as (a, b), (b, x) and
  // (x, x).
  texts.push_back(current);
  while (texts.size() < 4) texts.push_back("x");

  // Collects what the fake socket is sent. It is declared before the client, so it outlives it and
  // can be read after the calls.
  rigcast::FakeRigcastSocket::Shared wire;
  rigcast::RigcastClient client(std::make_unique<rigcast::FakeRigcastSocket>(wire));
  client.OpenConnection("renderer");
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    const std::string& name = texts[i];
    const std::string& other = texts[i + 1];
    rigcast::RigcastCharacter* actor = client.CreateActor(name, other, true);
    if (actor) {
      for (int frame = 0; frame < 3; ++frame) {
        actor->IncrementFrame();
        actor->StartBoneRotations();
        actor->AppendBoneRotation(other, 1.0f, float(frame), 0.0f, 0.0f, frame);
        actor->AppendBoneRotation(name, 1.0f, 0.0f, float(frame), 0.0f, frame);
        actor->SendBoneRotations();
        actor->StartBonePositions();
        actor->AppendBonePosition(other, float(frame), 0.0f, 0.0f, frame);
        actor->SendBonePositions();
      }
      actor->SetActorViseme(other, 0.5f, 0.0f);
      actor->SetParamNameMap(other, 1);
      actor->SetActorPos(1, 2, 3, 0);
      actor->SetActorRot(1, 0, 0, 0, 0);
    }
    client.UpdateActor(name);
    client.PlaySoundDynamic(name, other);
    client.StopSoundDynamic(name);
    client.SpeakText(int(i), name, other);
    client.CreatePawn(name, 1.0, 2.0, 3.0);
    client.SendScript(name);
    // Deletion ends the round, after the last use of the actor's pointer.
    if (actor) client.DeleteActor(actor);
  }

  // Cuts the recorded text at each ';' and counts one field more than there are '|' signs, so
  // "DeleteActor|a;" gives 2. A separator let through inside an argument can show as a wrong count
  // or an unknown word.
  size_t begin = 0;
  for (size_t end = wire.text.find(';'); end != std::string::npos;
       end = wire.text.find(';', begin)) {
    const std::string command = wire.text.substr(begin, end - begin);
    begin = end + 1;
    size_t fields = 1;
    for (char c : command) fields += c == '|';
    const std::string word = command.substr(0, command.find('|'));
    if (fieldCount(word) != fields) fuzzFail("a command does not split into its fields", command);
  }
  // begin stands just past the last ';', so leftover text is an unfinished command; with nothing
  // sent, both sides are 0.
  if (begin != wire.text.size()) fuzzFail("a command without its end", wire.text.substr(begin));
  for (const std::string& packet : wire.datagrams) {
    // fuzzFail does not return, so the size checks also guard the reads of packet[0] and
    // packet[259].
    if (packet.size() < 12) fuzzFail("a short packet");
    const uint8_t type = uint8_t(packet[0]);
    if (type == 4 && packet.size() != 260) fuzzFail("a script packet of another size");
    if (type == 4 && packet[259] != '\0') fuzzFail("a script without its terminator");
  }
  return 0;
}
