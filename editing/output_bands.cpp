/*
 * Adapts one output of the document to IGraphBands: each read goes to the document getter for this
 * output and band, ranges come from GetParameterRange by filter type, and each store goes to one
 * document setter.
 */
#include "editing/output_bands.h"

#include "document/korveler_doc.h"
#include "dsp/scales.h"

BandValues COutputBands::Band(int band) const
{
    BandValues v;
    v.freq = m_doc.GetPeqFreq(m_output, band);
    v.gain = m_doc.GetPeqGain(m_output, band);
    v.width = m_doc.GetPeqWidth(m_output, band);
    v.type = m_doc.GetPeqType(m_output, band);
    return v;
}

BandRanges COutputBands::Ranges(int filterType) const
{
    const ParameterRange f = GetParameterRange(ParamFrequency, filterType);
    const ParameterRange g = GetParameterRange(ParamPeqGain, filterType);
    const ParameterRange w = GetParameterRange(ParamWidth, filterType);
    return BandRanges{f.min, f.max, g.min, g.max, w.min, w.max};
}

void COutputBands::StoreFreqGain(int freq, int gain, int band) { m_doc.SetPeqFreqGain(freq, gain, m_output, band); }

void COutputBands::StoreWidth(int width, int band) { m_doc.SetPeqWidth(width, m_output, band); }

CornerValues COutputBands::Corner(int stage) const
{
    // Here stage 1 is the low-pass and any other value the high-pass, both for the value and for
    // its frequency range.
    const bool lowPass = stage == 1;
    const ParameterRange r = GetParameterRange(ParamFrequency, lowPass ? FilterLowPass : FilterHighPass);
    return CornerValues{lowPass ? m_doc.GetLowPassFreq(m_output) : m_doc.GetHighPassFreq(m_output), r.min, r.max};
}

void COutputBands::StoreCornerFreq(int freq, int stage)
{
    // Same stage mapping as Corner.
    if (stage == 1)
        m_doc.SetLowPassFreq(freq, m_output);
    else
        m_doc.SetHighPassFreq(freq, m_output);
}
