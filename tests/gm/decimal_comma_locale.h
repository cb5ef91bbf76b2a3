#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

#include "support/scratch_dir.h"

// Switches the whole process to numbers with a decimal comma, as a host calling
// setlocale(LC_ALL, "") in Germany does (and one setting such a global C++ locale: the C++
// global locale gets German number punctuation); back to "C" when it goes.
// When the system has no such locale one is made with localedef in the process's scratch
// folder (LOCPATH points there). active() is false, with the reason in why(), when none can be
// had: tests then skip.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    if (!use("de_DE.UTF-8") && !use("de_DE.utf8") && !use("fr_FR.UTF-8")) {
      const std::filesystem::path dir = processScratchDir().path() / "locales";
      std::filesystem::create_directories(dir);
      const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() +
                                  "' > /dev/null 2>&1";
      const int status = std::system(command.c_str());
      // localedef warns (status 1) about a few things while still writing the locale.
      if (status == -1 || !std::filesystem::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC")) {
        _why = "no decimal-comma locale, and localedef could not make one (package locales)";
        return;
      }
      setenv("LOCPATH", dir.c_str(), 1);
      if (!use("de_DE.UTF-8")) _why = "the locale made by localedef does not load";
    }
  }
  ~DecimalCommaLocale() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool active() const { return _why.empty(); }
  const std::string& why() const { return _why; }

 private:
  // German numbers for the C++ streams: decimal comma, and a point between groups of three.
  // Made here rather than taken from the named locale, whose loading through LOCPATH leaks
  // inside the C library (LeakSanitizer reports it).
  class CommaNumbers : public std::numpunct<char> {
   protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  bool use(const char* name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    if (std::localeconv()->decimal_point[0] != ',') {
      std::setlocale(LC_ALL, "C");
      return false;
    }
    std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    _why.clear();
    return true;
  }

  std::string _why = "not switched";
};
