#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "assets/av_xml_document.h"
#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

class AvMotion;
class AvXmlDocument;
class SkSkeleton;

// Reads the XML form of Ogre skeleton files: the bones into a skeleton, and one motion per
// animation. Static operations only. The skeleton is the caller's; every motion the reader
// creates is appended to the caller's list and belongs to the caller, also when the read fails.
class AVATERA_API ParserOgreSkeleton {
 public:
  using DOMElement = XERCES_CPP_NAMESPACE::DOMElement;
  using DOMNode = XERCES_CPP_NAMESPACE::DOMNode;

  // Names the skeleton after the file's name, then reads the skeleton and/or the motions.
  // Returns the result of the last half that ran; false with a log line on any failure.
  static bool parse(SkSkeleton& skeleton, std::vector<AvMotion*>& motions, const std::string& path,
                    float scale, bool readSkeleton, bool readMotions);
  // The same over a document in memory; path names the skeleton and the messages.
  static bool parseMemory(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                          const char* data, size_t size, const std::string& path, float scale,
                          bool readSkeleton, bool readMotions);

  // The bones, their hierarchy and their rest pose. False when the hierarchy or the bones are
  // missing.
  static bool readSkeleton(const DOMElement* skeletonElement, SkSkeleton& skeleton,
                           const std::string& path, float scale);
  // Each animation child into a motion: the first into current, each later one into a new
  // motion appended to motions. False when an animation has no name or length.
  static bool readAnimations(const DOMElement* animations, std::vector<AvMotion*>& motions,
                             AvMotion* current, const std::string& path, float scale);

 private:
  static bool parseDocument(AvXmlDocument& document, SkSkeleton& skeleton,
                            std::vector<AvMotion*>& motions, const std::string& path, float scale,
                            bool readSkeleton, bool readMotions);
};

// The first element of that name in document order from node (node itself included); null
// when there is none. Iterative, for any depth.
AVATERA_API XERCES_CPP_NAMESPACE::DOMElement* findElement(const std::string& name,
                                                          const XERCES_CPP_NAMESPACE::DOMNode* node);

// True for a parse that succeeded; otherwise the Ogre readers' messages for the failure, the
// reader's name in them, and false.
AVATERA_API bool ogreDocumentParsed(AvXmlDocument::Status status, const AvXmlDocument& document,
                                    const std::string& path, const char* reader);
