#include "bml/av_bml_processor.h"

#include "bml/bml_processor.h"
#include "commands/av_command_manager.h"
#include "scene/av_scene.h"

AvBmlProcessor::AvBmlProcessor() : _processor(new BML::Processor()) {}

AvBmlProcessor::~AvBmlProcessor() { delete _processor; }

void AvBmlProcessor::installInScene(AvScene& scene) {
  auto* front = new AvBmlProcessor();
  scene.setBmlProcessor(front, nullptr);
  scene.setBmlRequests(front->getBMLProcessor());
}

void AvBmlProcessor::uninstallFromScene(AvScene& scene) {
  AvBmlProcessor* front = scene.getBmlProcessor();
  if (front && scene.getBmlRequests() == front->getBMLProcessor()) scene.setBmlRequests(nullptr);
  delete front;
}

void AvBmlProcessor::addCommands(AvCommandManager& manager) {
  manager.insert("vrAgentBML", &BML::Processor::vrAgentBML_cmd_func);
  manager.insert("vrSpeak", &BML::Processor::vrSpeak_cmd_func);
  manager.insert("bp", &BML::Processor::bp_cmd_func);
  manager.insert_set_cmd("bp", &BML::Processor::set_func);
  manager.insert_print_cmd("bp", &BML::Processor::print_func);
}
