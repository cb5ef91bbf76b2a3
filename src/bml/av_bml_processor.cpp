/*
 * Turns calls from scripts into the command texts that the BML processor's handlers parse. The
 * immediate exec methods build or read a document and pass it to sendToCharacters, which gives
 * each target its own message id. The timed ones queue a "bml char" command with the scene's
 * command manager instead, and the interrupt methods look up the character and call the processor
 * directly. Nearly all of them start from the current scene, and without one they do nothing
 * beyond, in some cases, logging.
 */
#include "bml/av_bml_processor.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bml/bml_processor.h"
#include "bml/bml_test_commands.h"
#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"

AvBmlProcessor::AvBmlProcessor() : _processor(new BML::Processor()) {}

AvBmlProcessor::~AvBmlProcessor() { delete _processor; }

void AvBmlProcessor::installInScene(AvScene& scene) {
  auto* front = new AvBmlProcessor();
  scene.setBmlProcessor(front, nullptr);
  // The constructor has already made the processor, so the scene can be given it as its view of
  // the requests.
  scene.setBmlRequests(front->getBMLProcessor());
}

void AvBmlProcessor::uninstallFromScene(AvScene& scene) {
  AvBmlProcessor* front = scene.getBmlProcessor();
  // Must come before the delete, or the scene would keep a pointer to a freed processor. The
  // comparison leaves alone a requests object that someone else has put there.
  if (front && scene.getBmlRequests() == front->getBMLProcessor()) scene.setBmlRequests(nullptr);
  delete front;
}

void AvBmlProcessor::addCommands(AvCommandManager& manager) {
  manager.insert("vrAgentBML", &BML::Processor::vrAgentBML_cmd_func);
  manager.insert("vrSpeak", &BML::Processor::vrSpeak_cmd_func);
  manager.insert("bp", &BML::Processor::bp_cmd_func);
  manager.insert_set_cmd("bp", &BML::Processor::set_func);
  manager.insert_print_cmd("bp", &BML::Processor::print_func);
  // One handler serves both "bml" and "test bml".
  manager.insert("bml", &BML::test_bml_func);
  manager.insert_test_cmd("bml", &BML::test_bml_func);
  manager.insert_test_cmd("fml", &BML::test_fml_func);
  manager.insert_test_cmd("bone_pos", &BML::test_bone_pos_func);
}

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

// At the top of its range the index starts again at the bottom rather than handing out one id
// twice in a row.
std::string AvBmlProcessor::nextMessageId(AvScene& scene) {
  auto* index = dynamic_cast<IntAttribute*>(scene.getAttribute("bmlIndex"));
  // Without an integer "bmlIndex" attribute the number is 1 at every call, so the ids repeat.
  const int n = index ? index->getValue() : 1;
  // With a range of 1 to 9, the calls give 8, 9, then 1.
  if (index) index->setValue(n >= index->getMax() ? index->getMin() : n + 1);
  const std::string& pid = scene.getProcessId();
  // For n = 7, an empty process id gives "avm_test_bml_7" and process id "12" gives
  // "avm_12_test_bml_7".
  return (pid.empty() ? std::string("avm_test_bml_") : "avm_" + pid + "_test_bml_") +
         std::to_string(n);
}

namespace {

// A BML file as "test bml file" finds it: an absolute path, else one under the media path.
bool readBmlFile(AvScene& scene, const std::string& file, std::string& text) {
  std::filesystem::path path(file);
  // With no media path, a relative name is resolved against the working directory.
  if (!path.is_absolute() && !scene.getMediaPath().empty())
    path = std::filesystem::path(scene.getMediaPath()) / path;
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing. Requiring a
  // regular file also turns away directories.
  if (file.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Calls the handler at once, in the caller's thread and not through the command manager's lookup
// by name. Without a scene the handler gets a null manager.
int runHandler(CommandFunc handler, const std::string& line) {
  gmArgBuffer args(line.c_str());
  AvScene* scene = AvScene::peekScene();
  return handler(args, scene ? scene->getCommandManager() : nullptr);
}

}  // namespace

void AvBmlProcessor::vrSpeak(const std::string& agent, const std::string& recipient,
                             const std::string& messageId, const std::string& xml) {
  runHandler(&BML::Processor::vrSpeak_cmd_func,
             agent + " " + recipient + " " + messageId + " " + xml);
}

void AvBmlProcessor::vrAgentBML(const std::string& option, const std::string& agent,
                                const std::string& messageId, const std::string& xml) {
  // The comparison is exact, so "Start" is refused, logged and never reaches the handler.
  if (option != "request" && option != "start" && option != "end") {
    LOG("vrAgentBML option %s not recognized!", option.c_str());
    return;
  }
  // The text puts the message id before the option, unlike this method's parameters.
  runHandler(&BML::Processor::vrAgentBML_cmd_func,
             agent + " " + messageId + " " + option + " " + xml);
}

std::string AvBmlProcessor::sendToCharacters(const std::string& character,
                                             const std::string& document) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return std::string();
  // "*" takes the names as they are at this moment. Any other text is used as a single name, with
  // no check here that such a character exists.
  const std::vector<std::string> targets =
      character == "*" ? scene->getCharacterNames() : std::vector<std::string>{character};
  std::string id;
  for (const std::string& target : targets) {
    // Each target gets a fresh id, so with three characters only the third id is returned. The ids
    // of the others are not reported to the caller.
    id = nextMessageId(*scene);
    BML::Processor::send(scene, "vrSpeak", target + " ALL " + id + "\n" + document);
  }
  return id;
}

std::string AvBmlProcessor::execBML(const std::string& character, const std::string& bml) {
  AvScene* scene = AvScene::peekScene();
  const std::string pid = scene ? scene->getProcessId() : std::string();
  // The document is one act element around one bml element, so the caller's text must be the
  // inside of bml only. A process id of "12" is added as the attribute procid="12"; an empty one
  // leaves the attribute out.
  const std::string document = std::string(kXmlDeclaration) +
                               (pid.empty() ? "<act>\n" : "<act procid=\"" + pid + "\">\n") +
                               "\t<bml>\n\t\t" + bml + "\t</bml>\n</act>";
  return sendToCharacters(character, document);
}

std::string AvBmlProcessor::execXML(const std::string& character, const std::string& xml) {
  // XML allows a declaration only at the very start, so the caller's text must not bring its own.
  return sendToCharacters(character, kXmlDeclaration + xml);
}

std::string AvBmlProcessor::execBMLFile(const std::string& character, const std::string& file) {
  AvScene* scene = AvScene::peekScene();
  std::string text;
  // The handlers take inline XML only (their texts come from the bus): the file is read here.
  if (!scene || !readBmlFile(*scene, file, text)) {
    LOG("ERROR: execBMLFile: cannot read BML file \"%s\".", file.c_str());
    return std::string();
  }
  // The file's text goes out unchanged, with no declaration added, unlike in execXML.
  return sendToCharacters(character, text);
}

void AvBmlProcessor::execBMLAt(double time, const std::string& character,
                               const std::string& bml) {
  AvScene* scene = AvScene::peekScene();
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  // The delay is narrowed to float. Without a scene or command manager the request is dropped with
  // no log line.
  if (commands) commands->execute_later(("bml char " + character + " " + bml).c_str(), float(time));
}

void AvBmlProcessor::execXMLAt(double time, const std::string& character,
                               const std::string& xml) {
  // Bodies and whole documents share one command form, so telling them apart is left to the "bml"
  // handler.
  execBMLAt(time, character, xml);
}

void AvBmlProcessor::execBMLFileAt(double time, const std::string& character,
                                   const std::string& file) {
  AvScene* scene = AvScene::peekScene();
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  // Only the file name is queued, so the file is not read here and a bad name is not reported to
  // this caller.
  if (commands)
    commands->execute_later(("bml char " + character + " file " + file).c_str(), float(time));
}

void AvBmlProcessor::interruptCharacter(const std::string& character, double time) {
  AvScene* scene = AvScene::peekScene();
  // The name is resolved at the time of the call, and an unknown name changes nothing.
  AvCharacter* found = scene ? scene->getCharacter(character) : nullptr;
  if (!found) {
    LOG("No character named '%s' found. Interrupt not done.", character.c_str());
    return;
  }
  if (_processor) _processor->interruptCharacter(found, scene, time);
}

void AvBmlProcessor::interruptBML(const std::string& character, const std::string& messageId,
                                  double time) {
  AvScene* scene = AvScene::peekScene();
  AvCharacter* found = scene ? scene->getCharacter(character) : nullptr;
  if (!found) {
    LOG("No character named '%s' found. Interrupt not done.", character.c_str());
    return;
  }
  // Same lookup as interruptCharacter, but the message id limits the interrupt to one request.
  if (_processor) _processor->interrupt(scene, found, messageId, time);
}
