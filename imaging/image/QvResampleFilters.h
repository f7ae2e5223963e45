// The reconstruction filters of the filtered resizing methods (Resize methods 3 to 9), each a
// weight as a function of the distance from the sample centre, with the support it needs.
#pragma once

double HermiteFilter(double x);
double BoxFilter(double x);
double TriangleFilter(double x);
double BellFilter(double x);
double BSplineFilter(double x);
double Lanczos3Filter(double x);
double MitchellFilter(double x);

struct QvResampleFilter
{
    double (*filter)(double);
    double support;
};

// The filter of a Resize method code 3 to 9; {nullptr, 0} for any other code.
QvResampleFilter ResampleFilterForMethod(int method);
