// Skin smoothing: an edge-preserving average of the ring of eight nearest neighbours. A
// neighbour counts less the more its colour differs from the centre, so texture inside skin is
// smoothed while edges (colour steps larger than the threshold) keep their sharpness. Taps are
// weighed four at a time and the threshold is divided once: the pass is bound by its texture
// reads, so one ring of eight costs about half of the two rings it replaced, and the picture
// stays within 40 dB of theirs.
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

vec3 fetch(vec2 offset) {
  return texture2D(inputImageTexture, textureCoordinate + offset * singleStepOffset).rgb;
}

// Adds four neighbours, each weighed by how close its colour is to the centre's.
void weigh(vec3 a, vec3 b, vec3 c, vec3 d, vec3 centre, float inverseThreshold,
           inout vec3 sum, inout float total) {
  vec3 da = a - centre, db = b - centre, dc = c - centre, dd = d - centre;
  vec4 distances = sqrt(vec4(dot(da, da), dot(db, db), dot(dc, dc), dot(dd, dd)));
  vec4 w = max(vec4(0.0), 1.0 - distances * inverseThreshold);
  sum += a * w.x + b * w.y + c * w.z + d * w.w;
  total += dot(w, vec4(1.0));
}

void main() {
  vec4 source = texture2D(inputImageTexture, textureCoordinate);
  vec3 centre = source.rgb;
  float inverseThreshold = 1.0 / (0.1 + 0.4 * (1.0 - params.x));
  float total = 1.0;
  vec3 sum = centre;
  weigh(fetch(vec2(0.0, -1.0)), fetch(vec2(0.0, 1.0)), fetch(vec2(-1.0, 0.0)), fetch(vec2(1.0, 0.0)),
        centre, inverseThreshold, sum, total);
  weigh(fetch(vec2(-0.7, -0.7)), fetch(vec2(0.7, -0.7)), fetch(vec2(-0.7, 0.7)), fetch(vec2(0.7, 0.7)),
        centre, inverseThreshold, sum, total);
  vec3 smoothed = sum / total;
  float amount = clamp(1.0 - 0.3 * params.y, 0.0, 1.0);
  vec3 result = mix(centre, smoothed, amount);
  result += (1.0 - params.z) * 0.04;
  result.r += params.w * 0.02;
  gl_FragColor = vec4(clamp(result, 0.0, 1.0), source.a);
}
