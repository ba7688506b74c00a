/*
 * Builds the fixed element trees of the analog and digital waveform values and copies them. The
 * base constructor lays down "t0" and "dt", then the derived constructor appends "Y" and calls
 * addErrorCluster, so that call order alone decides the element order. The copy constructors
 * append nothing themselves and leave the elements to the copy of KRClusterParameter. Code that
 * holds only an IKRParameter reaches them through cloneYourself.
 */
#include "service_model/values/kr_waveform_parameter.h"

#include <memory>

#include "service_model/common/belmix_logger.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"

namespace belmix {
namespace {

using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// The arguments are taken by value and passed on as copies, which suits the small ones used here,
// a KRDataType or a dimension count; a move-only argument would not compile.
template <typename P, typename... Arguments>
std::unique_ptr<P> Named(const wchar_t* name, Arguments... arguments) {
  auto parameter = std::make_unique<P>(arguments...);
  parameter->setName(WString(name));
  return parameter;
}

// A one- or more-dimensional array named name whose innermost template is an
// unnamed scalar of elementType.
std::unique_ptr<KRArrayParameter> SampleArray(const wchar_t* name, uint32_t dimensions,
                                              KRDataType elementType) {
  auto array = Named<KRArrayParameter>(name, dimensions);
  // The scalar goes to what GetBaseArray returns, not to array itself, so this one line serves
  // both the one-dimensional "Y" and "transitions" and the two-dimensional "data".
  array->GetBaseArray()->addElementToEndOfList(std::make_unique<KRScalarParameter>(elementType));
  return array;
}

}  // namespace

KRWaveformParameter::KRWaveformParameter(KRDataType type) : KRClusterParameter(type) {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRWaveformParameter::KRWaveformParameter");
  // Runs before the body of either derived constructor, which is why these two elements lead in
  // both kinds of waveform.
  addElementToEndOfList(Named<KRTimestampParameter>(L"t0"));
  addElementToEndOfList(Named<KRScalarParameter>(L"dt", KRDataType::DBL));
}

// Adding "t0" and "dt" here as well would double them, since the cluster copy already brings the
// source's elements.
KRWaveformParameter::KRWaveformParameter(const KRWaveformParameter& source)
    : KRClusterParameter(source) {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRWaveformParameter::KRWaveformParameter");
}

KRWaveformParameter::~KRWaveformParameter() {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRWaveformParameter::~KRWaveformParameter");
}

// Each call appends another cluster, so a derived constructor calls it once, after "Y".
void KRWaveformParameter::addErrorCluster() {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter, "KRWaveformParameter::addErrorCluster");
  auto error = Named<KRClusterParameter>(L"error");
  error->addElementToEndOfList(Named<KRScalarParameter>(L"status", KRDataType::Bool));
  error->addElementToEndOfList(Named<KRScalarParameter>(L"code", KRDataType::I32));
  error->addElementToEndOfList(Named<KRStringParameter>(L"source", KRDataType::String));
  // Handed over only when complete: if an allocation above throws, the unique_ptr frees the
  // partial cluster and this waveform gains no element.
  addElementToEndOfList(std::move(error));
}

KRAnalogWaveformParameter::KRAnalogWaveformParameter(KRDataType elementType)
    : KRWaveformParameter(KRDataType::AnalogWaveform), elementType_(elementType) {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRAnalogWaveformParameter::KRAnalogWaveformParameter");
  // The same elementType goes into elementType_ and into the array's scalar, so getElementType
  // agrees with "Y": DBL gives a one-dimensional array of DBL.
  addElementToEndOfList(SampleArray(L"Y", 1, elementType));
  addErrorCluster();
}

KRAnalogWaveformParameter::KRAnalogWaveformParameter(const KRAnalogWaveformParameter& source)
    : KRWaveformParameter(source), elementType_(source.elementType_) {}

KRAnalogWaveformParameter::~KRAnalogWaveformParameter() {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRAnalogWaveformParameter::~KRAnalogWaveformParameter");
}

IKRParameter* KRAnalogWaveformParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRAnalogWaveformParameter::cloneYourself");
  // The caller owns the raw pointer and should wrap it at once, as ParameterList::CloneInto does.
  return new KRAnalogWaveformParameter(*this);
}

KRDigitalWaveformParameter::KRDigitalWaveformParameter()
    : KRWaveformParameter(KRDataType::DigitalWaveform) {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRDigitalWaveformParameter::KRDigitalWaveformParameter");
  auto samples = Named<KRClusterParameter>(L"Y");
  samples->addElementToEndOfList(SampleArray(L"transitions", 1, KRDataType::U32));
  samples->addElementToEndOfList(SampleArray(L"data", 2, KRDataType::U8));
  // "Y" is a cluster here, not an array, so code that handles both waveform kinds cannot treat
  // their samples alike.
  addElementToEndOfList(std::move(samples));
  addErrorCluster();
}

KRDigitalWaveformParameter::KRDigitalWaveformParameter(const KRDigitalWaveformParameter& source)
    : KRWaveformParameter(source) {}

KRDigitalWaveformParameter::~KRDigitalWaveformParameter() {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRDigitalWaveformParameter::~KRDigitalWaveformParameter");
}

IKRParameter* KRDigitalWaveformParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagWaveformParameter,
                           "KRDigitalWaveformParameter::cloneYourself");
  return new KRDigitalWaveformParameter(*this);
}

}  // namespace belmix
