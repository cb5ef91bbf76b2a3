/*
 * Runs the test commands, which build BML or FML messages from a short command line. Options are
 * read first and the following word selects the subcommand, whose arguments become an XML body.
 * send_vrX then puts actor, recipient and message id in front and either sends the message
 * directly or stores it as a command sequence. The bone position test stands apart: it writes to
 * the default character's posture scheduler without any message.
 */
#include "bml/bml_test_commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/av_bml_processor.h"
#include "bml/bml_processor.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

namespace BML {

namespace {

// The two command names appear only in the messages of the option check.
constexpr const char* kBmlCommand = "test bml";
constexpr const char* kFmlCommand = "test fml";
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An actor of * means every character. An empty sequence name means the message goes out directly,
// without a command sequence.
struct TestOptions {
  std::string actor;
  std::string recipient;
  std::string sequence;
  bool echo = true;
  bool send = true;
};

// Only an empty id is refused. An unknown one is warned about and let through, and * is not looked
// up because it names no single character.
bool checkTestId(AvScene& scene, const std::string& id, const char* what, const char* command) {
  if (id.empty()) {
    LOG("ERROR: %s: No %s specified.", command, what);
    return false;
  }
  if (id != "*" && !scene.getCharacter(id))
    LOG("WARNING: %s: Unknown %s id \"%s\".", command, what, id.c_str());
  return true;
}

// Reads the option words; word ends as the first word that is none (the subcommand).
bool parseTestOptions(AvScene& scene, gmArgBuffer& args, TestOptions& options, std::string& word,
                      const char* command) {
  // The scene's defaults go in first so that options can overwrite them. The flags record which
  // ids the command itself gave, and only those are checked at the end.
  options.actor = scene.getStringAttribute("defaultCharacter");
  options.recipient = scene.getStringAttribute("defaultRecipient");
  bool actorGiven = false, recipientGiven = false;
  word = args.read_token();
  while (!word.empty()) {
    if (word == "char" || word == "character") {
      options.actor = args.read_token();
      actorGiven = true;
    } else if (word == "recipient" || word == "recip") {
      options.recipient = args.read_token();
      recipientGiven = true;
    } else if (word == "echo" || word == "noecho") {
      options.echo = word == "echo";
    } else if (word == "send" || word == "nosend") {
      options.send = word == "send";
    } else if (word == "seq") {
      options.sequence = args.read_token();
    } else {
      // The subcommand has been consumed by now, so it is handed back in word while args stands
      // just behind it. From "char c1 noecho anim walk" come actor c1, echo off and word anim,
      // with walk still to be read.
      break;
    }
    word = args.read_token();
  }
  if (actorGiven && !checkTestId(scene, options.actor, "actor", command)) return false;
  if (recipientGiven && !checkTestId(scene, options.recipient, "recipient", command))
    return false;
  return true;
}

std::string messageText(AvScene& scene, const std::string& actor, const std::string& recipient,
                        const std::string& message, const std::string& body, bool sendPrefix) {
  // The first line holds actor, recipient and message id, and the body follows. An id is requested
  // on each call, so the echo and each actor's copy make requests of their own. The prefix turns
  // the text into a send command, the form stored in a sequence.
  const std::string text =
      actor + " " + recipient + " " + AvBmlProcessor::nextMessageId(scene) + "\n" + body;
  return sendPrefix ? "send " + message + " " + text : text;
}

int send_vrX(AvScene& scene, const std::string& body, const std::string& message,
             const TestOptions& options) {
  // A star becomes one message per character, and none when the scene has no characters. The echo
  // keeps the star as written.
  const std::vector<std::string> actors = options.actor == "*"
                                              ? scene.getCharacterNames()
                                              : std::vector<std::string>{options.actor};
  if (options.sequence.empty()) {
    // The echo is the message as it would go out, once.
    if (options.echo)
      LOG("%s", messageText(scene, options.actor, options.recipient, message, body, false).c_str());
    // With nosend and no sequence, the echo is all that happens.
    if (options.send)
      for (const std::string& actor : actors)
        Processor::send(&scene, message,
                        messageText(scene, actor, options.recipient, message, body, false));
    return 0;
  }
  // Checked before the sequence is allocated, so this return leaves nothing to free.
  AvCommandManager* commands = scene.getCommandManager();
  if (!commands) return -1;
  auto* seq = new gmCmdSeq();
  // All commands below are inserted at 0; the offset ties that 0 to the current simulation time.
  seq->offset(float(scene.getSimulationManager()->getTime()));
  if (options.echo) {
    if (seq->insert(0.0f, ("echo // Running sequence \"" + options.sequence + "\"...").c_str()) != 0)
      LOG("WARNING: send_vrX(..): Failed to insert echo header command for character \"%s\".",
          options.actor.c_str());
    const std::string echoed =
        "echo " + messageText(scene, options.actor, options.recipient, message, body, false);
    if (seq->insert(0.0f, echoed.c_str()) != 0)
      LOG("WARNING: send_vrX(..): Failed to insert echoed command for character \"%s\".",
          options.actor.c_str());
  }
  // A command that cannot be inserted costs a warning, and the sequence is still registered with
  // the others.
  for (const std::string& actor : actors) {
    const std::string command = messageText(scene, actor, options.recipient, message, body, true);
    if (seq->insert(0.0f, command.c_str()) != 0)
      LOG("WARNING: send_vrX(..): Failed to insert %s command for character \"%s\".",
          message.c_str(), options.actor.c_str());
  }
  // With a sequence name, nosend does not discard the message: the sequence is filed as pending
  // instead of active.
  SequenceManager* list =
      options.send ? commands->getActiveSequences() : commands->getPendingSequences();
  // Frees the name first, so that repeating a test under the same name replaces the earlier
  // sequence in this list.
  list->removeSequence(options.sequence, true);
  // Once added, the sequence belongs to the list. Only when it is refused is it still owned here
  // and has to be deleted.
  if (!list->addSequence(options.sequence, seq)) {
    LOG("ERROR: send_vrX(..): Failed to insert seq into %s sequences.",
        options.send ? "active" : "pending");
    delete seq;
    return -1;
  }
  return 0;
}

// The process id is added as procid when the scene has one. The form decides the line break after
// the opening tag: A gets one in both cases, B only without a process id, and C in neither, since
// inline XML follows on the same line.
std::string actOpening(AvScene& scene, char form) {
  const std::string& pid = scene.getProcessId();
  if (pid.empty()) return form == 'C' ? "<act>" : "<act>\n";
  return "<act procid=\"" + pid + "\">" + (form == 'A' ? "\n" : "");
}

void printTestBmlHelp() {
  LOG("%s",
      "Syntax:\n"
      "\ttest bml [char[acter] <character id or * for all>] [echo|noecho] [send|nosend] [seq "
      "<seq id>] <test subcommand>\n"
      "where the test subcommand can be any of . . .\n"
      "\thelp                             // prints this text\n"
      "\tanim[ation] <animation name>     // run an animation\n"
      "\tposture <posture name>           // set body posture\n"
      "\tgaze [target] <target>           // sets the gaze\n"
      "\t     [dir[ection] <direction> [angle <angle>]]  // optional offset\n"
      "\t     [speed <lumbar> <cervical> <eyeballs>]     // optional speed\n"
      "\t     [smoothing <lumbar> <cervical> <eyeballs>] // optional smoothing\n"
      "\thead [nod|shake]                 // tests nod behaviors\n"
      "\thead orient <direction> <amount> // angles the head\n"
      "\thead orient target <target>      // orients the head toward an object\n"
      "\tspeech [text] <sentence>         // performs plain text speech\n"
      "\tspeech ssml <sentence>           // performs ssml speech\n"
      "\tinterrupt <performance id>       // interrupt prior performane\n"
      "\tfile <filename>                  // calls vrSpeak on a BML file\n"
      "\t<?xml ...                        // sends inline XML as BML\n"
      "\t<act>...</act>                   // sends inline <act> XML\n"
      "\t<bml>...</bml>                   // sends inline <bml> XML\n"
      "\t< ... />                         // sends inline behavior XML (can be multiple)\n");
}

// The sentence of a speech subcommand after its first word; true when that word chose SSML.
bool speechSentence(gmArgBuffer& args, const std::string& kind, std::string& sentence) {
  // Without a leading text or ssml, the word already read is part of the sentence and is put back
  // in front: "hello there" arrives as hello plus the remainder.
  if (kind == "text" || kind == "ssml") {
    sentence = args.read_remainder_raw();
    return kind == "ssml";
  }
  sentence = kind + " " + args.read_remainder_raw();
  return false;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The gaze attributes, or false (logged) when none can be sent.
bool gazeAttributes(gmArgBuffer& args, std::string& attributes) {
  // Each piece stays empty until its word is met and ends in a blank once filled. They can
  // therefore be joined in a fixed order at the end, whatever order the command used.
  std::string target, direction, angle, speed, smoothing;
  for (std::string word = args.read_token(); !word.empty(); word = args.read_token()) {
    if (word == "direction" || word == "dir") {
      direction = std::string("direction=\"") + args.read_token() + "\" ";
    } else if (word == "angle") {
      angle = std::string("angle=\"") + args.read_token() + "\" ";
    } else if (word == "speed" || word == "smoothing") {
      // Takes three words without checking them: lumbar, cervical and eyeballs, as the help text
      // lists them.
      std::string values = args.read_token();
      values += std::string(" ") + args.read_token();
      values += std::string(" ") + args.read_token();
      (word == "speed" ? speed : smoothing) =
          std::string(word == "speed" ? "avm:joint-speed=\"" : "avm:speed-smoothing=\"") +
          values + "\" ";
    } else {
      // A bare word counts as the target, so "gaze ball" and "gaze target ball" give the same
      // attribute. This also means that a misspelt option is taken for a target.
      const std::string value = word == "target" ? std::string(args.read_token()) : word;
      if (!target.empty()) {
        LOG("ERROR: test bml gaze: Unexpected second target value.");
        return false;
      }
      target = "target=\"" + value + "\" ";
    }
  }
  // A missing target is only warned about and the element is still built; an angle without a
  // direction stops the command.
  if (target.empty()) LOG("WARNING: test bml gaze: Expected a target value.");
  if (!angle.empty() && direction.empty()) {
    LOG("WARNING: test bml gaze: Expected a direction when specifying angle.");
    return false;
  }
  attributes = target + direction + angle + speed + smoothing;
  return true;
}

// The head attributes; 1 for help (nothing to send), -1 (logged) for an error.
int headAttributes(gmArgBuffer& args, std::string& attributes) {
  const std::string word = args.read_token();
  if (word.empty() || word == "help") {
    LOG("%s",
        "Available \"test bml head\" commands:\n"
        "\tnod                         // single vertical (x-axis) nod\n"
        "\tshake                       // single horizontal (y-axis) nod\n"
        "\ttoss                        // z-axis nod?\n"
        "\torient <direction> <angle>  // angles the head\n"
        "\torient target <target>      // orients head toward target");
    return 1;
  }
  if (word == "nod" || word == "shake" || word == "toss") {
    attributes = "type=\"" + std::string(word == "nod" ? "NOD" : word == "shake" ? "SHAKE" : "TOSS") + "\"";
    return 0;
  }
  if (word == "orient") {
    const std::string direction = args.read_token();
    // The direction must match one of these words exactly. "orient left 30" gives type ORIENT,
    // direction left and angle 30; without a number the angle attribute is left out.
    for (const char* known : {"right", "left", "up", "down", "rollright", "rollleft"}) {
      if (direction != known) continue;
      attributes = " type=\"ORIENT\" direction=\"" + direction + "\"";
      const std::string angle = args.read_token();
      if (!angle.empty()) attributes += " angle=\"" + angle + "\"";
      return 0;
    }
    if (direction == "target") {
      LOG("ERROR: test bml head orient: Command \"target\" unimplemented.");
    } else {
      LOG("ERROR: test bml head orient: Unrecognized head orientation \"%s\".\n\tRecognized "
          "directions: right, left, up, down, rollright, rollleft",
          direction.c_str());
    }
    return -1;
  }
  LOG("ERROR: test bml head: Unrecognized command \"%s\". Expected: orient, shake, or nod",
      word.c_str());
  return -1;
}

// The rest of the line; a quoted name loses its first and last character.
std::string unquotedFileName(gmArgBuffer& args) {
  // Taking the whole remainder lets a name contain blanks even without quotes. A lone quote
  // character gives an empty name.
  std::string name = args.read_remainder_raw();
  if (!name.empty() && name[0] == '"') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
  return name;
}

// The file as a document, addressed to this process.
bool fileDocument(AvScene& scene, gmArgBuffer& args, std::string& body) {
  const std::string name = unquotedFileName(args);
  // Fixed on the first call, so relative names keep their meaning if the working directory changes
  // later.
  static const std::filesystem::path initialDirectory = std::filesystem::current_path();
  std::error_code error;
  std::filesystem::path path = std::filesystem::path(name);
  if (!path.is_absolute()) path = initialDirectory / path;
  // A relative name is tried in that first directory and then under the media path. The error code
  // overload reports an unreadable path as not a file instead of throwing, and an empty name is
  // turned away before it can match a directory.
  if (name.empty() || !std::filesystem::is_regular_file(path, error)) {
    path = std::filesystem::path(scene.getMediaPath()) / name;
    if (name.empty() || !std::filesystem::is_regular_file(path, error)) {
      LOG("File %s was not found using media path %s. BML will not be processed.", name.c_str(),
          scene.getMediaPath().c_str());
      return false;
    }
  }
  Processor* processor = Processor::ofScene(&scene);
  xercesc::XercesDOMParser* parser = processor ? processor->getXMLParser() : nullptr;
  xercesc::DOMDocument* doc =
      parser ? xml_utils::parseMessageXml(parser, path.string().c_str()) : nullptr;
  // The document belongs to the processor's parser, which is used again for other messages. Each
  // return from here on therefore resets its document pool, and root must not be used after that.
  xercesc::DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
  if (!root) {
    LOG("File %s produced an empty document. BML will not be processed.", name.c_str());
    if (parser) parser->resetDocumentPool();
    return false;
  }
  // The process id is written onto the root, so with an id set the root has to be an act element.
  // Without one, another root is accepted and passed on unchanged.
  const std::string& pid = scene.getProcessId();
  if (!pid.empty()) {
    if (!xercesc::XMLString::equals(root->getTagName(), TAG_ACT)) {
      LOG("File %s does not contain <act> element. BML will not be processed.", name.c_str());
      parser->resetDocumentPool();
      return false;
    }
    root->setAttribute(ATTR_PROCID, toXmlString(pid).c_str());
  }
  // The text has to be taken before the reset below, which releases the document it comes from.
  xml_utils::xml_node_to_string(root, body);
  parser->resetDocumentPool();
  return true;
}

}  // namespace

int test_bml_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return -1;
  TestOptions options;
  std::string word;
  if (!parseTestOptions(*scene, args, options, word, kBmlCommand)) return -1;
  // Stricter than the option check: a single actor must exist here, and this covers the default
  // actor as well, which was not checked before.
  if (options.actor != "*" && !scene->getCharacter(options.actor)) {
    LOG("No character named '%s'.", options.actor.c_str());
    return -1;
  }
  if (word.empty() || word == "help") {
    printTestBmlHelp();
    return 0;
  }
  std::string body;
  if (word[0] == '<') {
    // The first word has been split off by the option reader and is joined to the remainder again.
    // Each case adds just the outer elements that are lacking: act text gets only the XML
    // declaration, bml text is wrapped in act, and a bare behaviour in both.
    const std::string rest = args.read_remainder_raw();
    if (word == "<?xml")
      body = "<?xml " + rest;
    else if (startsWith(word, "<act"))
      body = "<?xml version=\"1.0\" ?>" + word + " " + rest;
    else if (startsWith(word, "<bml"))
      body = "<?xml version=\"1.0\" ?>" + actOpening(*scene, 'C') + word + " " + rest + "</act>";
    else
      body = "<?xml version=\"1.0\" ?>" + actOpening(*scene, 'C') + "<bml>" + word + " " + rest +
             "</bml></act>";
    return send_vrX(*scene, body, "vrSpeak", options);
  }
  if (word == "file") {
    if (!fileDocument(*scene, args, body)) return -1;
    return send_vrX(*scene, body, "vrSpeak", options);
  }
  // Affects only the line break after the opening act tag; the animation case switches to B.
  char form = 'A';
  std::string line;
  if (word == "anim" || word == "animation") {
    const std::string name = args.read_token();
    if (name.empty()) {
      LOG("ERROR: test bml %s: Missing animation name.", word.c_str());
      return -1;
    }
    // An unknown motion is no reason to stop; the message is sent all the same.
    if (!scene->getMotion(name)) LOG("WARNING: Unknown animation \"%s\".", name.c_str());
    form = 'B';
    line = "\t\t<avm:animation name=\"" + name + "\"/>\n";
  } else if (word == "posture") {
    const std::string name = args.read_token();
    if (name.empty()) {
      LOG("ERROR: test bml %s Missing posture name.", word.c_str());
      return -1;
    }
    line = "\t\t<body posture=\"" + name + "\"/>\n";
  } else if (word == "gaze") {
    std::string attributes;
    if (!gazeAttributes(args, attributes)) return -1;
    line = "\t\t<gaze " + attributes + "/>\n";
  } else if (word == "head") {
    std::string attributes;
    // Help counts as success although nothing is sent: 1 becomes a return of 0, and an error stays
    // -1.
    const int result = headAttributes(args, attributes);
    if (result != 0) return result > 0 ? 0 : -1;
    line = "\t\t<head " + attributes + "/>\n";
  } else if (word == "speech") {
    // With ref the element carries the reference and an empty sentence. In the other cases
    // speechSentence fills the sentence and its result picks the content type.
    const std::string kind = args.read_token();
    std::string opening = "<speech type=\"text/plain\"", sentence;
    if (kind == "ref")
      opening += std::string(" ref=\"") + args.read_token() + "\" ";
    else if (speechSentence(args, kind, sentence))
      opening = "<speech type=\"application/ssml+xml\"";
    line = "\t\t" + opening + ">" + sentence + "</speech>\n";
  } else if (word == "interrupt") {
    const std::string id = args.read_token();
    if (id.empty()) {
      LOG("ERROR: test bml %s: Missing BML performance id.", word.c_str());
      return -1;
    }
    line = "\t\t<avm:interrupt act=\"" + id + "\"/>\n";
  } else if (word == "qdraw" || word == "quickdraw") {
    const std::string target = args.read_token();
    if (target.empty()) {
      LOG("ERROR: test bml %s: Missing target id.", word.c_str());
      return -1;
    }
    std::string roll, anim;
    // Options may come in either order, and one that is not given adds no attribute. Unknown words
    // are skipped.
    for (std::string option = args.read_token(); !option.empty(); option = args.read_token()) {
      if (option == "roll") roll = std::string(" roll=\"") + args.read_token() + "\"";
      if (option == "anim" || option == "aniation")
        anim = std::string(" anim=\"") + args.read_token() + "\"";
    }
    line = "\t\t<avm:quickdraw target=\"" + target + "\"" + roll + anim + "/>\n";
  } else {
    LOG("ERROR: test bml: Unrecognized \"test bml\" subscommand \"%s\".", word.c_str());
    printTestBmlHelp();
    return -1;
  }
  // Every subcommand that gets this far has put exactly one behaviour element in line, which is
  // wrapped here in bml and act.
  body = kHeader + actOpening(*scene, form) + "\t<bml>\n" + line + "\t</bml>\n" + "</act>";
  return send_vrX(*scene, body, "vrSpeak", options);
}

namespace {

void printTestFmlHelp() {
  for (const char* line :
       {"Syntax:",
        "\ttest fml [char[acter] <character id or * for all>] [echo|noecho] [send|nosend] [seq "
        "<seq id>] <test subcommand>",
        "where the test subcommand can be any of . . .",
        "\thelp                        // prints this text",
        "\tspeech [text] <sentence>    // performs plain text speech",
        "\tspeech ssml <sentence>      // performs ssml speech",
        "\tfile <filename>             // calls vrSpeak on a BML file",
        "\t<?xml ...                   // sends inline XML",
        "\t<act>...</act>              // sends inline <act> XML",
        "\t<fml>...</fml>              // sends inline <fml> XML"})
    LOG("%s", line);
}

}  // namespace

int test_fml_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return -1;
  TestOptions options;
  std::string word;
  // There is no further check of the actor in this command, so an unknown one named as an option
  // is warned about and the message still goes out.
  if (!parseTestOptions(*scene, args, options, word, kFmlCommand)) return -1;
  if (word.empty() || word == "help") {
    printTestFmlHelp();
    return 0;
  }
  std::string body;
  if (word[0] == '<') {
    const std::string rest = args.read_remainder_raw();
    if (word == "<?xml") {
      body = "<?xml " + rest;
    } else if (startsWith(word, "<act")) {
      body = "<?xml version=\"1.0\" ?>" + word + rest;
    } else if (startsWith(word, "<fml")) {
      body = "<?xml version=\"1.0\" ?>" + actOpening(*scene, 'A') + word + rest + "</act>";
    } else {
      LOG("ERROR: test_fml_func: Unrecognized test FML command: \"%s\"", word.c_str());
      return -1;
    }
  } else if (word == "file") {
    // The name is opened as given, relative to the current working directory and without a search
    // of the media path. The content is sent as it stands, with no parsing and no process id
    // added.
    const std::string name = unquotedFileName(args);
    std::ifstream file(name, std::ios::binary);
    if (!file) {
      LOG("ERROR: test_fml_func: Unable to open file: \"%s\"", name.c_str());
      return -1;
    }
    std::ostringstream content;
    content << file.rdbuf();
    body = content.str();
  } else if (word == "speech") {
    std::string sentence;
    // The argument is read before the function body runs, so the remainder read inside starts
    // after that first word.
    const bool ssml = speechSentence(args, args.read_token(), sentence);
    // The actor is named twice in this message: in the prefix added by send_vrX and here as a
    // participant with the actor role.
    body = kHeader + actOpening(*scene, 'A') + "\t<participant id=\"" + options.actor +
           "\" role=\"actor\" />\n" + "\t<bml>\n" + "\t\t" +
           (ssml ? "<speech id=\"s1\" type=\"application/ssml+xml\">"
                 : "<speech id=\"s1\" type=\"text/plain\">") +
           sentence + "</speech>\n" + "\t</bml>\n" + "</act>";
  } else {
    LOG("ERROR: test bml: Unrecognized command \"%s\".", word.c_str());
    printTestFmlHelp();
    return -1;
  }
  return send_vrX(*scene, body, "vrExpress", options);
}

int test_bone_pos_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return -1;
  // This command reads no character option; it works on the scene's default character only.
  const std::string name = scene->getStringAttribute("defaultCharacter");
  if (name.empty()) {
    LOG("ERROR: No test character defined");
    return -1;
  }
  AvCharacter* character = scene->getCharacter(name);
  if (!character) {
    LOG("ERROR: Unknown test character \"%s\"", name.c_str());
    return -1;
  }
  MeCtScheduler2* posture = character->getPostureScheduler();
  if (!posture) {
    LOG("ERROR: test bone_pos: character \"%s\" has no posture scheduler", name.c_str());
    return -1;
  }
  const std::string joint = args.read_token();
  SkChannelArray channels;
  // The numbers after the joint are read in the order of these three lines, Y before X and Z: with
  // 10 0 5 the first value, 10, belongs to YPos. Reordering the channels changes what the
  // command's arguments mean.
  channels.add(joint, SkChannel::YPos);
  channels.add(joint, SkChannel::XPos);
  channels.add(joint, SkChannel::ZPos);
  auto* writer = new MeCtChannelWriter();
  // The reference keeps the writer alive until it has been handed to the new track, after which
  // this function gives up its own share.
  writer->ref();
  writer->init(character, channels);
  float position[3];
  for (float& value : position) value = float(gm_atof(args.read_token()));
  writer->set_data(position);
  posture->create_track(nullptr, nullptr, writer);
  writer->unref();
  return 0;
}

}  // namespace BML
