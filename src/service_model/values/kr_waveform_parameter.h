// The waveform terminal values: clusters of a fixed shape, "t0" (Timestamp),
// "dt" (DBL), "Y" (the samples) and "error" (the error cluster of "status"
// Bool, "code" I32 and "source" String). Analog samples are a one-dimensional
// array of one scalar type; digital ones a cluster of "transitions" (U32 array)
// and "data" (two-dimensional U8 array). One thread at a time.
#pragma once

#include "service_model/values/kr_cluster_parameter.h"

namespace belmix {

class KRWaveformParameter : public KRClusterParameter {
 public:
  ~KRWaveformParameter() override;
  IKRParameter* cloneYourself() const override = 0;

  // Appends the error cluster. Throws std::bad_alloc.
  void addErrorCluster();

 protected:
  // A waveform cluster of type AnalogWaveform or DigitalWaveform holding "t0"
  // and "dt". Throws std::bad_alloc.
  explicit KRWaveformParameter(KRDataType type);
  // The clone: a cluster of source's type and name holding a clone of each
  // of its elements (no second error cluster); not set.
  KRWaveformParameter(const KRWaveformParameter& source);
};

class KRAnalogWaveformParameter final : public KRWaveformParameter {
 public:
  // elementType is one of Bool to DBL (the description reader refuses others).
  explicit KRAnalogWaveformParameter(KRDataType elementType);
  ~KRAnalogWaveformParameter() override;

  IKRParameter* cloneYourself() const override;
  KRDataType getElementType() const { return elementType_; }

 private:
  KRAnalogWaveformParameter(const KRAnalogWaveformParameter& source);

  KRDataType elementType_;
};

class KRDigitalWaveformParameter final : public KRWaveformParameter {
 public:
  KRDigitalWaveformParameter();
  ~KRDigitalWaveformParameter() override;

  IKRParameter* cloneYourself() const override;

 private:
  KRDigitalWaveformParameter(const KRDigitalWaveformParameter& source);
};

}  // namespace belmix
