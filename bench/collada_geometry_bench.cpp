// The COLLADA geometry reader over a generated document of about 10 MB (one mesh of positions,
// normals and texture coordinates indexed by triangles), in bytes per second: the reader over a
// parsed document, and the DOM parse with the reader, as a mesh loader runs them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"

namespace {

// A grid of side x side vertices, two triangles per cell, with three inputs per corner.
std::string document(int side) {
  std::string text = "<?xml version=\"1.0\"?>\n<COLLADA><library_geometries><geometry id=\"Grid\"><mesh>\n";
  // Writes one float source: value(i, c) supplies the text of component c of vertex i, and the
  // accessor's stride tells a reader how many numbers make up one vertex.
  auto source = [&](const char* id, int stride, auto value) {
    text += std::string("<source id=\"") + id + "\"><float_array>";
    for (int i = 0; i < side * side; i++) {
      for (int c = 0; c < stride; c++) text += value(i, c) + " ";
      text += "\n";
    }
    text += "</float_array><technique_common><accessor stride=\"" + std::to_string(stride) +
            "\"/></technique_common></source>\n";
  };
  // i % side is the column and i / side the row. With side 245, vertex 246 lies at column 1, row
  // 1, which gives (0.125, 0.125, 0).
  source("pos", 3, [&](int i, int c) { return std::to_string(c == 0 ? (i % side) * 0.125 : c == 1 ? (i / side) * 0.125 : 0.0); });
  source("nor", 3, [](int, int c) { return std::string(c == 2 ? "1.0" : "0.0"); });
  // The row comes from an integer division and must become a double before the second one, or it
  // would always give 0. Both coordinates stay below 1.
  source("uv", 2, [&](int i, int c) { return std::to_string(c == 0 ? double(i % side) / side : double(i / side) / side); });
  // Positions are reached in two steps: the triangles refer to this vertices element, and it
  // refers to the position source.
  text += "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n";
  // Side 245 gives 244 * 244 = 59536 cells and so 119072 triangles.
  const int cells = (side - 1) * (side - 1);
  text += "<triangles count=\"" + std::to_string(cells * 2) + "\" material=\"skin\">"
          "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/>"
          "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/><p>";
  for (int y = 0; y + 1 < side; y++) {
    for (int x = 0; x + 1 < side; x++) {
      // For the first cell of a 245 grid the corners are 0, 1, 245 and 246. The triangles are then
      // (0, 1, 246) and (0, 246, 245), sharing a diagonal and the same winding.
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      for (int i : {a, b, d, a, d, c}) {
        // The three inputs have offsets 0, 1 and 2, so a corner needs three indices. They are
        // equal because the sources share one vertex numbering.
        const std::string n = std::to_string(i);
        text += n + " " + n + " " + n + " ";
      }
      text += "\n";
    }
  }
  text += "</p></triangles></mesh></geometry></library_geometries></COLLADA>\n";
  return text;
}

const std::string& grid() {
  // Built on first use and then shared, outside the timed loops of both benchmarks.
  static const std::string text = document(245);
  return text;
}

void read(const AvXmlDocument& doc) {
  using P = ParserOpenCOLLADA;
  std::vector<GmModel*> models;
  // Must match the material name written in the triangles element, and has one entry like the
  // materials list.
  const std::vector<std::string> names = {"skin"};
  const std::vector<GmMaterial> materials(1);
  P::parseLibraryGeometries(P::getNode("library_geometries", doc.document(), 2), names, "bench/grid.dae", materials,
                            {}, {}, {}, {}, models);
  // Stops the program rather than let a reader that found nothing post a fast time.
  if (models.empty() || models[0]->faces.empty()) std::abort();
  // The models belong to the caller, and freeing them is part of the measured time.
  for (GmModel* m : models) delete m;
}

void BM_ColladaGeometryRead(benchmark::State& state) {
  const std::string& text = grid();
  AvXmlDocument doc;
  if (doc.parseMemory(text.data(), text.size(), "grid.dae") != AvXmlDocument::Status::Ok) std::abort();
  for (auto _ : state) read(doc);
  // Counted against the size of the text although no text is parsed here, so the rate compares
  // directly with the benchmark below.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ColladaGeometryRead)->Unit(benchmark::kMillisecond);

void BM_ColladaGeometryParseAndRead(benchmark::State& state) {
  const std::string& text = grid();
  for (auto _ : state) {
    // A new document per iteration, so building and freeing the DOM are both timed.
    AvXmlDocument doc;
    if (doc.parseMemory(text.data(), text.size(), "grid.dae") != AvXmlDocument::Status::Ok) std::abort();
    read(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ColladaGeometryParseAndRead)->Unit(benchmark::kMillisecond);

}  // namespace
