/*
 * Fills a fresh input record for the given model, with one diameter in both diameter fields.
 */
#include "ExampleEye.h"

TValuesIN ExampleEye(TModel Model) {
  TValuesIN v{};
  v.Initialize(0);
  v.Model = Model;
  v.CR = 7.8f;
  v.CE = 0.5f;
  v.CRs = 7.6f;
  v.CEs = 0.45f;
  v.Sph = -3;
  v.Cyl = -0.75f;
  v.diameter = 10.8f;
  v.OrthoK.aDiaT = 10.8f;
  v.GeomDef = 255;
  return v;
}
