#pragma once

#include "avatera_export.h"

// Uniform random numbers in [inf, sup] from one process-wide MT19937 generator.
class AVATERA_API GmRandom {
 public:
  GmRandom();
  GmRandom(double a, double b) { limits(a, b); }
  GmRandom(float a, float b) { limits(a, b, 0); }
  GmRandom(int a, int b) { limits(a, b); }
  GmRandom(const GmRandom& r) = default;
  GmRandom& operator=(const GmRandom& r) = default;

  void limits(double a, double b);
  void limits(float a, float b, int unused);
  void limits(int a, int b);

  char type() const { return _type; }
  double inf() const { return _inf; }
  double sup() const { return _sup; }

  // Both limits can occur, each about half as often as an inner value.
  int geti() const;
  // In [inf, sup].
  float getf() const;
  // In [inf, sup), 53 random bits.
  double getd() const;

  int get(int a, int b) { limits(a, b); return geti(); }
  float get(float a, float b) { limits(a, b, 0); return getf(); }
  double get(double a, double b) { limits(a, b); return getd(); }

  static void seed(unsigned long s);
  // In [0, 1].
  static float randf();
  // The next tempered 32-bit word of the generator.
  static unsigned long random_word();

 private:
  double _inf;
  double _sup;
  double _width;
  char _type;
};
