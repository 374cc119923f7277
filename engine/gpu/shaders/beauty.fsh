// Skin smoothing: an edge-preserving average of a ring of neighbours. A neighbour counts less
// the more its colour differs from the centre, so texture inside skin is smoothed while edges
// (colour steps larger than the threshold) keep their sharpness.
//   params.x: 1 - edge level   (lower: a wider threshold, more is smoothed)
//   params.y: 1 - amount level (lower: more of the smoothed picture is used)
//   params.z: 1 - light level  (lower: brighter)
//   params.w: tone level       (warmth added to smoothed areas)
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform vec2 singleStepOffset;
uniform vec4 params;

vec3 tap(vec2 offset, vec3 centre, float threshold, inout float total) {
  vec3 c = texture2D(inputImageTexture, textureCoordinate + offset * singleStepOffset).rgb;
  float w = max(0.0, 1.0 - distance(c, centre) / threshold);
  total += w;
  return c * w;
}

void main() {
  vec4 source = texture2D(inputImageTexture, textureCoordinate);
  vec3 centre = source.rgb;
  float threshold = 0.1 + 0.4 * (1.0 - params.x);
  float total = 1.0;
  vec3 sum = centre;
  sum += tap(vec2(0.0, -1.0), centre, threshold, total);
  sum += tap(vec2(0.0, 1.0), centre, threshold, total);
  sum += tap(vec2(-1.0, 0.0), centre, threshold, total);
  sum += tap(vec2(1.0, 0.0), centre, threshold, total);
  sum += tap(vec2(-0.7, -0.7), centre, threshold, total);
  sum += tap(vec2(0.7, -0.7), centre, threshold, total);
  sum += tap(vec2(-0.7, 0.7), centre, threshold, total);
  sum += tap(vec2(0.7, 0.7), centre, threshold, total);
  sum += tap(vec2(0.0, -2.0), centre, threshold, total);
  sum += tap(vec2(0.0, 2.0), centre, threshold, total);
  sum += tap(vec2(-2.0, 0.0), centre, threshold, total);
  sum += tap(vec2(2.0, 0.0), centre, threshold, total);
  sum += tap(vec2(-1.4, -1.4), centre, threshold, total);
  sum += tap(vec2(1.4, -1.4), centre, threshold, total);
  sum += tap(vec2(-1.4, 1.4), centre, threshold, total);
  sum += tap(vec2(1.4, 1.4), centre, threshold, total);
  vec3 smoothed = sum / total;
  float amount = clamp(1.0 - 0.3 * params.y, 0.0, 1.0);
  vec3 result = mix(centre, smoothed, amount);
  result += (1.0 - params.z) * 0.04;
  result.r += params.w * 0.02;
  gl_FragColor = vec4(clamp(result, 0.0, 1.0), source.a);
}
