#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvCommandManager;
class AvScene;

namespace BML {
class Processor;
}

// The scene's BML front: it owns one processor, which the BML commands reach through the
// scene. Installed in the scene's BmlProcessor slot, where the scene owns it until its
// cleanup; the processor is also the scene's view of the running requests. Scripts refer to
// it without owning it.
class AVATERA_API AvBmlProcessor : public AvReferable {
 public:
  AvBmlProcessor();
  virtual ~AvBmlProcessor();
  AvBmlProcessor(const AvBmlProcessor&) = delete;
  AvBmlProcessor& operator=(const AvBmlProcessor&) = delete;

  BML::Processor* getBMLProcessor() const { return _processor; }

  // The processor's handlers run on these texts as if the command line had arrived. The
  // option of vrAgentBML is "request", "start" or "end".
  void vrSpeak(const std::string& agent, const std::string& recipient, const std::string& messageId,
               const std::string& xml);
  void vrAgentBML(const std::string& option, const std::string& agent,
                  const std::string& messageId, const std::string& xml);
  // Send BML to a character ("*": every character) as "vrSpeak" with a generated id; the last
  // id, empty when there was no target. execBML wraps a body in a whole document, execXML adds
  // the XML declaration, execBMLFile reads the file (absolute, else under the media path) and
  // sends its text; a file that cannot be read is logged and gives "".
  std::string execBML(const std::string& character, const std::string& bml);
  std::string execBMLFile(const std::string& character, const std::string& file);
  std::string execXML(const std::string& character, const std::string& xml);
  // The same as "bml char" commands that run after the delay in seconds.
  void execBMLAt(double time, const std::string& character, const std::string& bml);
  void execBMLFileAt(double time, const std::string& character, const std::string& file);
  void execXMLAt(double time, const std::string& character, const std::string& xml);
  // Interrupts the character's requests, or one of them, fading over time seconds.
  void interruptCharacter(const std::string& character, double time);
  void interruptBML(const std::string& character, const std::string& messageId, double time);

  // The next generated message id: "avm_test_bml_<n>", or "avm_<process id>_test_bml_<n>",
  // n from the scene's "bmlIndex", which then advances (from its top back to its bottom).
  static std::string nextMessageId(AvScene& scene);

  // The scene extension of the slot.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);
  // "vrAgentBML", "vrSpeak", "bp", "set bp", "print bp", "bml" and "test bml".
  static void addCommands(AvCommandManager& manager);

 private:
  std::string sendToCharacters(const std::string& character, const std::string& document);

  BML::Processor* _processor;
};
