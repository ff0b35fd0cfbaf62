#!/usr/bin/env python3
"""Reference model of a Pondara batch, written independently of the C++ code.

It recomputes the batch summary from the same input files (run-definition
file, rainfall files, soils table) so that the C++ program can be checked
to the last printed digit.  It is plain Python 3 with the standard library
only; Python floats are IEEE doubles and math.pow/math.sqrt/math.log call
the C library, so as long as every formula is evaluated in the order in
which the model states it, both sides round identically.

Rules kept throughout, because threshold tests in the model depend on the
last bit:
  * formulas are evaluated as written, left to right: a*b/c is (a*b)/c;
  * x^2 is x*x, x^0.5 is math.pow(x, 0.5), a square root is math.sqrt;
  * sums are running sums in record or step order (never the built-in
    sum(), which compensates rounding on recent Pythons);
  * min/max with one NaN operand return the other operand.

Usage:
  pondara_reference.py --workdir DIR --input STEM --output FILE [--units si|us]
                       [--dump]
"""

import argparse
import bisect
import math
import os
import sys

DT = 15 / 60  # fixed step, hours

# --- Dormand-Prince 5(4) tableau -------------------------------------------
# Stage k (2..7) is evaluated at y + sum_j f_j*(h*b_jk); the seventh stage is
# the new point, reused as the first stage of the next step.
_B = (
    (1 / 5,),
    (3 / 40, 9 / 40),
    (44 / 45, -56 / 15, 32 / 9),
    (19372 / 6561, -25360 / 2187, 64448 / 6561, -212 / 729),
    (9017 / 3168, -355 / 33, 46732 / 5247, 49 / 176, -5103 / 18656),
    (35 / 384, 0.0, 500 / 1113, 125 / 192, -2187 / 6784, 11 / 84),
)
_E = (71 / 57600, 0.0, -71 / 16695, 71 / 1920, -17253 / 339200, 22 / 525,
      -1 / 40)
_RTOL = 1e-3
_ATOL = 1e-6
_POW = 1 / 5


class ModelInputError(Exception):
    """An input the model rejects (the batch stops)."""


def fmin(a, b):
    if a != a:
        return b
    if b != b:
        return a
    return b if b < a else a


def fmax(a, b):
    if a != a:
        return b
    if b != b:
        return a
    return b if b > a else a


def running_sum(values):
    s = 0.0
    for v in values:
        s = s + v
    return s


# --- platform operations ---------------------------------------------------

def read_numeric_range(path, first_row, first_col, last_row, last_col):
    """Tab-delimited numeric block, rows and columns counted from 0, inclusive."""
    if not os.path.isfile(path):
        raise ModelInputError("File not found.: %s" % path)
    with open(path, "r", newline="") as fh:
        lines = fh.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) < last_row + 1:
        raise ModelInputError("Internal size mismatch: %s has %d lines, needs %d"
                              % (path, len(lines), last_row + 1))
    out = []
    for r in range(first_row, last_row + 1):
        fields = lines[r].rstrip("\r").split("\t")
        if len(fields) < last_col + 1:
            raise ModelInputError("%s line %d: too few fields" % (path, r + 1))
        try:
            out.append([float(x) for x in fields[first_col:last_col + 1]])
        except ValueError:
            raise ModelInputError("%s line %d: non-numeric field" % (path, r + 1))
    return out


def read_string_list(path, max_count):
    """Every tab-separated field of the file in order, empty fields included."""
    with open(path, "r", newline="") as fh:
        lines = fh.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    for line in lines:
        for field in line.rstrip("\r").split("\t"):
            if len(out) >= max_count:
                return out
            out.append(field)
    return out


def interp_equally_spaced(times, values, t):
    """Linear interpolation y_k + s*(y_{k+1} - y_k), k the record at or before t."""
    k = bisect.bisect_right(times, t) - 1
    if k < 0:
        raise ModelInputError("interpolation before the first record (t = %r)" % t)
    if k == len(times) - 1:
        if t == times[k]:
            return values[k]
        raise ModelInputError("interpolation after the last record (t = %r)" % t)
    tk = times[k]
    s = (t - tk) / (times[k + 1] - tk)
    yk = values[k]
    return yk + s * (values[k + 1] - yk)


def green_ampt_step(t0, tf, F0, Ks, A):
    """State at tf of dF/dt = Ks*(1 + A/F) from F0 at t0, Dormand-Prince 5(4).

    Step control of the numeric platform's solver: rtol 1e-3, atol 1e-6,
    maximum step a tenth of the span, initial step from the slope at t0,
    last step stretched onto tf when within 10 % of it.
    """
    threshold = _ATOL / _RTOL
    span = abs(tf - t0)
    hmax = 0.1 * span
    t = t0
    y = F0
    f1 = Ks * (1 + A / y)
    hmin = 16 * math.ulp(t)
    absh = fmin(hmax, span)
    rh = abs(f1) / fmax(abs(y), threshold) / (0.8 * math.pow(_RTOL, _POW))
    if absh * rh > 1:
        absh = 1 / rh
    absh = fmax(absh, hmin)
    b1, b2, b3, b4, b5, b6 = _B
    e1, _e2, e3, e4, e5, e6, e7 = _E
    done = False
    while not done:
        hmin = 16 * math.ulp(t)
        absh = fmin(hmax, fmax(hmin, absh))
        h = absh
        if 1.1 * absh >= abs(tf - t):
            h = tf - t
            absh = abs(h)
            done = True
        nofailed = True
        while True:
            f2 = Ks * (1 + A / (y + f1 * (h * b1[0])))
            f3 = Ks * (1 + A / (y + (f1 * (h * b2[0]) + f2 * (h * b2[1]))))
            f4 = Ks * (1 + A / (y + (f1 * (h * b3[0]) + f2 * (h * b3[1])
                                     + f3 * (h * b3[2]))))
            f5 = Ks * (1 + A / (y + (f1 * (h * b4[0]) + f2 * (h * b4[1])
                                     + f3 * (h * b4[2]) + f4 * (h * b4[3]))))
            f6 = Ks * (1 + A / (y + (f1 * (h * b5[0]) + f2 * (h * b5[1])
                                     + f3 * (h * b5[2]) + f4 * (h * b5[3])
                                     + f5 * (h * b5[4]))))
            tnew = t + h
            if done:
                tnew = tf
            ynew = y + (f1 * (h * b6[0]) + f3 * (h * b6[2]) + f4 * (h * b6[3])
                        + f5 * (h * b6[4]) + f6 * (h * b6[5]))
            f7 = Ks * (1 + A / ynew)
            ferr = (f1 * e1 + f3 * e3 + f4 * e4 + f5 * e5 + f6 * e6 + f7 * e7)
            err = absh * abs(ferr) / fmax(fmax(abs(y), abs(ynew)), threshold)
            if err > _RTOL:
                if absh <= hmin:
                    raise ModelInputError("integration step below the minimum at t = %r" % t)
                if nofailed:
                    nofailed = False
                    absh = fmax(hmin, absh * fmax(0.1, 0.8 * math.pow(_RTOL / err, _POW)))
                else:
                    absh = fmax(hmin, 0.5 * absh)
                h = absh
                done = False
            else:
                break
        if done:
            return ynew
        if nofailed:
            temp = 1.25 * math.pow(err / _RTOL, _POW)
            if temp > 0.2:
                absh = absh / temp
            else:
                absh = 5.0 * absh
        t = tnew
        y = ynew
        f1 = f7
    return y


def green_ampt_from_zero(Ks, A, dt):
    """Exact Green-Ampt depth after dt from F = 0: Ks*dt = F - A*ln(1 + F/A).

    The ponded regime divides by F, so a storm that ponds before any inflow
    has infiltrated starts from the closed-form solution instead.
    """
    target = Ks * dt
    if A <= 0:
        return target
    # g(F) = F - A*ln(1 + F/A) - target is increasing and convex in F > 0.
    lo = 0.0
    hi = target + math.sqrt(2 * A * target) + target
    while hi - A * math.log(1 + hi / A) < target:
        hi = 2 * hi
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if mid == lo or mid == hi:
            break
        if mid - A * math.log(1 + mid / A) < target:
            lo = mid
        else:
            hi = mid
    return hi


# --- soil functions ----------------------------------------------------------

def thetah(h, a, nn, nsat, nres, ss, hh0):
    mm = 1 - 1 / nn
    if h > hh0:
        return nres + (nsat - nres) / math.pow(1 + math.pow(-a * hh0, nn), mm) + ss * (h - hh0)
    return nres + (nsat - nres) / math.pow(1 + math.pow(-a * h, nn), mm)


def relcond(th, a, nn, thr, ths):
    thn = (th - thr) / (ths - thr)
    if thn > 1:
        thn = 1.0
    if thn < 0:
        thn = 0.0
    if thn <= 0:
        thn = 0.01
    if thn >= 1:
        thn = 1.0
    mm = 1 - 1 / nn
    inner = 1 - thn * math.pow(math.pow(thn, -1 / mm) - 1, mm)
    return math.pow(thn, 0.5) * (inner * inner)


# --- forcing -----------------------------------------------------------------

def stormcheck_flags(rate, gap):
    """Storm flags of a rate series with a dry spell of `gap` steps.

    Equivalent to walking every window of `gap` steps, at O(m): a step is
    cleared by any dry window covering it (clearing is never undone in the
    forward pass), before the first wet window by its own dryness, and the
    last gap-1 steps are re-marked walking backwards from the end.
    """
    m = len(rate)
    G = int(gap)
    if m < G - 1:
        raise ModelInputError("record too short for a dry spell of %d steps" % G)
    flag = [1] * m
    wet_before = [0] * (m + 1)
    acc = 0
    for i in range(m):
        if rate[i] != 0:
            acc += 1
        wet_before[i + 1] = acc
    startcheck = False
    cleared_to = -1
    for i in range(m - G + 1):
        if not startcheck and rate[i] == 0:
            flag[i] = 0
        if wet_before[i + G] - wet_before[i] > 0:
            startcheck = True
        else:
            for k in range(max(i, cleared_to + 1), i + G):
                flag[k] = 0
            cleared_to = i + G - 1
    check = False
    for i in range(G - 1):
        j = m - 1 - i
        if not check and rate[j] == 0:
            flag[j] = 0
        else:
            check = True
            flag[j] = 1
    if not any(flag):
        raise ModelInputError("no storm found in the rainfall record")
    return flag


def stormcheck_flags_literal(rate, gap):
    """The window walk exactly as stated (O(m*gap)); used by --self-check."""
    m = len(rate)
    G = int(gap)
    flag = [1] * m
    startcheck = 0
    for i in range(m - G + 1):
        if startcheck == 0 and rate[i] == 0:
            flag[i] = 0
        check = 0
        for j in range(G):
            if rate[i + j] != 0:
                check = 1
                startcheck = 1
        if check == 0:
            for k in range(i, i + G):
                flag[k] = 0
    check = 0
    for i in range(G - 1):
        j = m - 1 - i
        if check == 0 and rate[j] == 0:
            flag[j] = 0
        else:
            check = 1
            flag[j] = 1
    return flag


def storageout(depth, Sd, evaprate, flags):
    avail = Sd
    out = [0.0] * len(depth)
    for i, r in enumerate(depth):
        if avail <= 0:
            out[i] = r
        elif avail >= r:
            out[i] = 0.0
            avail = avail - r
            if avail < 0:
                avail = 0.0
        else:
            out[i] = r - avail
            avail = 0.0
        if flags[i] == 0:
            avail = avail + evaprate
        if avail > Sd:
            avail = Sd
    return out


def scsii(depth, CNII, flags):
    Smax = 2.54 * (1000 / CNII - 10)
    Pi = 0.0
    Wi = 0.0
    Wo = 0.0
    out = [0.0] * len(depth)
    for i, r in enumerate(depth):
        if flags[i] == 1:
            Wo = Wi
            Pi = Pi + r
            if Pi < 0.2 * Smax:
                Wi = 0.0
            else:
                x = Pi - 0.2 * Smax
                Wi = x * x / (Pi + 0.8 * Smax)
            out[i] = Wi - Wo
        else:
            Pi = 0.0
            Wi = 0.0
            Wo = 0.0
            out[i] = r
    return out


# --- the model ---------------------------------------------------------------

def pondara(nprecip, Sd, avet, rundays, dmin, Srz, St, Rsoil, Ssoil, Nsoil,
            Krz, Kst, Kcz, Urate, CN, EIA, Arg, TribA, soils, pi=3.14159):
    """One model run in metric units; returns the twelve results."""
    # set-up
    Sd_imp = Sd
    Si_rg = Sd
    Evap_imp = 1 / 24

    def soil_row(number):
        k = int(number)
        if k != number or k < 1 or k > 11:
            raise ModelInputError("soil number %r is not a whole number 1 to 11" % number)
        return soils[k - 1]

    srow = soil_row(Ssoil)
    NSATsz = srow[0]
    NRESsz = srow[0] - srow[1]
    rrow = soil_row(Rsoil)
    NSATrz = rrow[0]
    NRESrz = rrow[0] - rrow[1]
    AA = [0.01, 0.01, 0.01]
    Ss = [1e-06, 1e-06, 1e-06]
    he = [-1 / a for a in AA]
    b = 3.1
    rzwilt = 0.1
    Scz = 10.0
    N = [1.6, 1.378, 1.242]
    h0 = [-0.00024246, -4.7992e-07, -1.2314e-10]
    nrow = soil_row(Nsoil)
    NSATcz = nrow[0]
    NREScz = nrow[0] - nrow[1]
    if St == 0:
        St = 5.0
        Scz = 5.0
        Kst = Kcz
        NSATsz = NSATcz
        NRESsz = NREScz
        N = [1.6, 1.242, 1.242]
        h0 = [-0.00024246, -1.2314e-10, -1.2314e-10]
    hwf = 3 * (2 + 3 * (N[0] - 1)) / (1 + 3 * (N[0] - 1)) * he[0] / 2
    NSAT = [NSATrz, NSATsz, NSATcz]
    NRES = [NRESrz, NRESsz, NREScz]
    KSAT = [Krz, Kst, Kcz]
    thick = [Srz, St, Scz]
    hin = -100.0
    theta_init = [thetah(hin, AA[i], N[i], NSAT[i], NRES[i], Ss[i], h0[i]) for i in range(3)]
    Rb = Arg / TribA
    Ri = (EIA / 100) / Rb
    Rp = (1 - EIA / 100) / Rb
    Umax = (Urate / 100) * (Arg / 3600)
    hmax = (dmin + Srz) / 100
    Co = 0.62
    g = 9.81
    udiam = 2 * math.sqrt(Umax / (Co * pi * math.sqrt(2 * g * hmax)))
    hp_0 = 0.0
    A_perv = Arg

    # time grid and rain rates
    time = rundays * 24 * 60
    dt = 15
    dt = dt / 60
    stime = time / 60
    ptimes = [row[0] for row in nprecip]
    prates = [row[1] for row in nprecip]
    ppet = [row[2] for row in nprecip]
    if stime > ptimes[-1]:
        stime = ptimes[-1]
    m = int(math.floor(stime / dt)) + 1
    while (m - 1) * dt > stime:
        m -= 1
    tk = [k * dt for k in range(m)]
    intensity = [interp_equally_spaced(ptimes, prates, x) for x in tk]
    Dprecip = running_sum(prates)

    # storms and inflow
    indstorm = stormcheck_flags(intensity, 6 / dt)
    irain = [dt * x * Ri for x in intensity]
    evap = Evap_imp * dt
    runon1 = [x / dt for x in storageout(irain, Sd_imp * Ri, evap * Ri, indstorm)]
    Vimp = running_sum(runon1) * dt
    Dimp = 0.0 if Ri == 0 else Vimp / Ri
    rgrain = [dt * x for x in intensity]
    rain = [x / dt for x in storageout(rgrain, Si_rg, evap, indstorm)]
    pflags = stormcheck_flags(intensity, 24 / dt)
    prain = [dt * x for x in intensity]
    if Rp == 0:
        runon2 = storageout(prain, 0, evap, pflags)
    else:
        runon2 = scsii(prain, CN, pflags)
    runon2 = [Rp * x / dt for x in runon2]
    Vperv = running_sum(runon2) * dt
    Dperv = 0.0 if Rp == 0 else Vperv / Rp
    inp = [rain[i] + (runon1[i] + runon2[i]) for i in range(m)]

    # time loop
    K1, K2, K3 = KSAT
    NSAT1, NSAT2, NSAT3 = NSAT
    NRES1, NRES2, NRES3 = NRES
    N1, N2, N3 = N
    A1, A2, A3 = AA
    th1, th2, th3 = thick
    abshwf = abs(hwf)
    theta_RZ, theta_TZ, theta_CZ = theta_init
    hp = hp_0
    ponding = 0
    F = 0.0
    curve_area = 0.0
    thetainiRZ = theta_RZ
    f = 0.0
    flim = perc1lim = perc2lim = perc3lim = 0.0
    roff = 0.0
    uflow = 0.0
    V_inp = V_roff = V_inf = V_ud = V_et = 0.0
    perc3_sum = 0.0
    # ponded-surface and full-basin counters (the others feed no result)
    tstponded = tctponded = tctpmax = 0.0
    tctoverflow = 0.0
    prevof = 0.0
    inot = 0
    inpt = 0

    def underdrain_capacity(theta_RZ, theta_TZ, hp):
        if theta_TZ == NSAT2:
            hu = Srz * (theta_RZ - NRES1) / (NSAT1 - NRES1) / 100
            if hp > 0:
                hu = (hp + Srz) / 100
        else:
            hu = 0.0
        if hu < 0:
            # Only reachable with a root zone dried below its residual
            # content over a full storage layer; no head means no flow.
            hu = 0.0
        uarea = pi * ((udiam / 2) * (udiam / 2))
        return Co * uarea * math.pow(2 * g * hu, 0.5) / Arg * 3600 * 100

    t = 0.0
    n = 0  # 0-based step index: step n+1 of the model
    while t < stime:
        if indstorm[n] == 1:
            ponding = 0
            F = 0.0
            curve_area = 0.0
            thetainiRZ = theta_RZ
            while (indstorm[n] == 1 or ponding == 1) and t <= stime:
                inp_n = inp[n]
                # S1 infiltration capacity
                if ponding == 0:
                    if n > 0:
                        curve_area = curve_area + (inp_n + inp[n - 1]) / 2 * dt
                    f = inp_n
                    F = F + f * dt
                    if inp_n > K1:
                        FGA = K1 * abshwf * (NSAT1 - thetainiRZ) / (inp_n - K1)
                        if curve_area > FGA:
                            ponding = 1
                if ponding == 1:
                    A = (abshwf + hp) * (NSAT1 - thetainiRZ)
                    if F == 0:
                        F = green_ampt_from_zero(K1, A, dt)
                    else:
                        F = green_ampt_step(t, t + dt, F, K1, A)
                    f = K1 * (1 + A / F)
                # S2 supply limit
                f = fmin(inp_n + hp / dt, f)
                if flim > 0:
                    f = fmin(flim, f)
                # S3 percolation with caps
                perc1 = K1 * relcond(theta_RZ, A1, N1, NRES1, NSAT1)
                perc2 = K2 * relcond(theta_TZ, A2, N2, NRES2, NSAT2)
                perc3 = K3 * relcond(theta_CZ, A3, N3, NRES3, NSAT3)
                if perc1 > K1:
                    perc1 = K1
                if perc2 > K2:
                    perc2 = K2
                if perc3 > K3:
                    perc3 = K3
                if perc1lim > 0:
                    perc1 = fmin(perc1lim, perc1)
                if perc2lim > 0:
                    perc2 = fmin(perc2lim, perc2)
                if perc3lim > 0:
                    perc3 = fmin(perc3lim, perc3)
                # S4 underdrain
                if udiam > 0:
                    uflowmax = underdrain_capacity(theta_RZ, theta_TZ, hp)
                    uflow = fmax(fmin(uflowmax, perc1 - perc2), 0)
                else:
                    uflow = 0.0
                    uflowmax = 0.0
                # S5 layer update
                theta_CZold = theta_CZ
                theta_RZ = theta_RZ + (f - perc1) * dt / th1
                theta_TZ = theta_TZ + (perc1 - uflow - perc2) * dt / th2
                theta_CZ = theta_CZ + (perc2 - perc3) * dt / th3
                # S6 lower bounds
                if theta_TZ <= NRES2:
                    deficit = NRES2 - theta_TZ
                    theta_TZ = NRES2
                    perc2 = perc2 - deficit * th2 / dt
                    theta_CZ = theta_CZold + (perc2 - perc3) * dt / th3
                if theta_CZ <= NRES3:
                    deficit = NRES3 - theta_CZ
                    theta_CZ = NRES3
                    perc3 = perc3 - deficit * th3 / dt
                # S7 saturation cascade, storm variant
                flim = perc1lim = perc2lim = perc3lim = 0.0
                U = uflowmax
                if theta_RZ >= NSAT1:
                    xs = (theta_RZ - NSAT1) * th1
                    theta_RZ = NSAT1
                    f = f - xs / dt
                    flim = K1
                    perc1lim = K1
                    if theta_TZ >= NSAT2:
                        xs = (theta_TZ - NSAT2) * th2
                        theta_TZ = NSAT2
                        f = f - xs / dt
                        flim = perc1lim = fmin(K1, K2 + U)
                        perc2lim = K2
                        if theta_CZ >= NSAT3:
                            xs = (theta_CZ - NSAT3) * th3
                            theta_CZ = NSAT3
                            f = f - xs / dt
                            flim = perc1lim = fmin(K3 + U, fmin(K1, K2 + U))
                            perc2lim = fmin(K2, K3)
                            perc3lim = K3
                    elif theta_CZ >= NSAT3:
                        xs = (theta_CZ - NSAT3) * th3
                        theta_CZ = NSAT3
                        theta_TZ = theta_TZ + xs / th2
                        perc2lim = K3
                        perc3lim = K3
                        if theta_TZ >= NSAT2:
                            xs = (theta_TZ - NSAT2) * th2
                            theta_TZ = NSAT2
                            f = f - xs / dt
                            flim = perc1lim = fmin(K3 + U, fmin(K1, K2 + U))
                            perc2lim = fmin(K2, K3)
                elif theta_TZ >= NSAT2:
                    xs = (theta_TZ - NSAT2) * th2
                    theta_TZ = NSAT2
                    theta_RZ = theta_RZ + xs / th1
                    perc1lim = K2 + U
                    perc2lim = K2
                    if theta_RZ >= NSAT1:
                        xs = (theta_RZ - NSAT1) * th1
                        theta_RZ = NSAT1
                        f = f - xs / dt
                        flim = perc1lim = fmin(K1, K2 + U)
                    elif theta_CZ >= NSAT3:
                        xs = (theta_CZ - NSAT3) * th3
                        theta_CZ = NSAT3
                        theta_RZ = theta_RZ + xs / th1
                        perc1lim = fmin(K2 + U, K3 + U)
                        perc2lim = fmin(K2, K3)
                        perc3lim = K3
                        if theta_RZ >= NSAT1:
                            xs = (theta_RZ - NSAT1) * th1
                            theta_RZ = NSAT1
                            f = f - xs / dt
                            flim = perc1lim = fmin(K3 + U, fmin(K1, K2 + U))
                elif theta_CZ >= NSAT3:
                    xs = (theta_CZ - NSAT3) * th3
                    theta_CZ = NSAT3
                    theta_TZ = theta_TZ + xs / th2
                    perc2lim = K3
                    perc3lim = K3
                    if theta_TZ >= NSAT2:
                        xs = (theta_TZ - NSAT2) * th2
                        theta_TZ = NSAT2
                        theta_RZ = theta_RZ + xs / th1
                        perc1lim = fmin(K2 + U, K3 + U)
                        perc2lim = fmin(K2, K3)
                        if theta_RZ >= NSAT1:
                            xs = (theta_RZ - NSAT1) * th1
                            theta_RZ = NSAT1
                            f = f - xs / dt
                            flim = perc1lim = fmin(K3 + U, fmin(K1, K2 + U))
                # S8 surface balance
                hpold = hp
                hp = hp + dt * (inp_n - f)
                if hp <= 0:
                    hp = 0.0
                    ponding = 0
                else:
                    ponding = 1
                # S9 overflow
                if hp > dmin:
                    roff = (hp - dmin) / dt
                    hp = hp - dt * roff
                else:
                    roff = 0.0
                # S10 running volumes
                V_inp = V_inp + inp_n / 100 * A_perv * dt
                V_roff = V_roff + roff / 100 * A_perv * dt
                V_inf = V_inf + f / 100 * A_perv * dt
                V_ud = V_ud + uflow / 100 * A_perv * dt
                perc3_sum = perc3_sum + perc3
                # S11 counters: full basin, then ponded surface
                if hpold >= dmin:
                    if hp >= dmin:
                        tctoverflow = tctoverflow + dt
                    elif t > prevof + 24:
                        inot = inot + 1
                        tctoverflow = 0.0
                        prevof = t
                if hpold > 0:
                    if hp > 0:
                        tstponded = tstponded + dt
                        tctponded = tctponded + dt
                    else:
                        if tctponded > tctpmax:
                            tctpmax = tctponded
                        inpt = inpt + 1
                        tctponded = 0.0
                # S13
                t = t + dt
                n = n + 1
                if t > stime:
                    break
        else:
            # I1
            f = 0.0
            roff = 0.0
            # I2 percolation at most the saturated conductivities
            perc1 = K1 * relcond(theta_RZ, A1, N1, NRES1, NSAT1)
            perc2 = K2 * relcond(theta_TZ, A2, N2, NRES2, NSAT2)
            perc3 = K3 * relcond(theta_CZ, A3, N3, NRES3, NSAT3)
            if perc1 > K1:
                perc1 = K1
            if perc2 > K2:
                perc2 = K2
            if perc3 > K3:
                perc3 = K3
            # I3 underdrain capacity
            if udiam > 0:
                uflowmax = underdrain_capacity(theta_RZ, theta_TZ, hp)
            else:
                uflowmax = 0.0
            # I4 caps of the previous step; a rate is raised to 0 if negative
            # (relcond never is, so raising every rate equals raising the
            # capped ones only)
            if perc1lim > 0:
                perc1 = fmin(perc1lim, perc1)
            if perc1 < 0:
                perc1 = 0.0
            if perc2lim > 0:
                perc2 = fmin(perc2lim, perc2)
            if perc2 < 0:
                perc2 = 0.0
            if perc3lim > 0:
                perc3 = fmin(perc3lim, perc3)
            if perc3 < 0:
                perc3 = 0.0
            # I5 underdrain flow
            if udiam > 0:
                uflow = fmax(fmin(uflowmax, perc1 - perc2), 0)
            else:
                uflow = 0.0
            # I6 evapotranspiration
            if theta_RZ <= rzwilt:
                aw = 0.0
            elif theta_RZ >= NRES1:
                aw = 1.0
            else:
                aw = (theta_RZ - rzwilt) / (NRES1 - rzwilt)
            Pevap = interp_equally_spaced(ptimes, ppet, t)
            et = (1 - math.pow(1 + 1.3 * aw, -b)) * Pevap
            # I7 layer update
            theta_CZold = theta_CZ
            theta_RZ = theta_RZ + (-perc1 - et) * dt / th1
            theta_TZ = theta_TZ + (perc1 - uflow - perc2) * dt / th2
            theta_CZ = theta_CZ + (perc2 - perc3) * dt / th3
            # I8 lower bounds
            if theta_TZ <= NRES2:
                deficit = NRES2 - theta_TZ
                theta_TZ = NRES2
                perc2 = perc2 - deficit * th2 / dt
                if perc2 < 0:
                    perc2 = 0.0
                theta_CZ = theta_CZold + (perc2 - perc3) * dt / th3
            if theta_CZ <= NRES3:
                deficit = NRES3 - theta_CZ
                theta_CZ = NRES3
                perc3 = perc3 - deficit * th3 / dt
                if perc3 < 0:
                    perc3 = 0.0
            # I9 saturation cascade, inter-storm variant (flim kept)
            perc1lim = perc2lim = perc3lim = 0.0
            U = uflowmax
            if theta_TZ >= NSAT2:
                xs = (theta_TZ - NSAT2) * th2
                theta_TZ = NSAT2
                theta_RZ = theta_RZ + xs / th1
                perc1lim = K2 + U
                perc2lim = K2
                if theta_CZ >= NSAT3:
                    xs = (theta_CZ - NSAT3) * th3
                    theta_CZ = NSAT3
                    theta_RZ = theta_RZ + xs / th1
                    perc1lim = fmin(K2 + U, K3 + U)
                    perc2lim = fmin(K2, K3)
                    perc3lim = K3
            elif theta_CZ >= NSAT3:
                xs = (theta_CZ - NSAT3) * th3
                theta_CZ = NSAT3
                theta_TZ = theta_TZ + xs / th2
                perc2lim = K3
                perc3lim = K3
                if theta_TZ >= NSAT2:
                    xs = (theta_TZ - NSAT2) * th2
                    theta_TZ = NSAT2
                    theta_RZ = theta_RZ + xs / th1
                    perc1lim = fmin(K2 + U, K3 + U)
                    perc2lim = fmin(K2, K3)
            # I10 running volumes
            V_inp = V_inp + inp[n] / 100 * A_perv * dt
            V_et = V_et + et / 100 * A_perv * dt
            V_ud = V_ud + uflow / 100 * A_perv * dt
            perc3_sum = perc3_sum + perc3
            # I13
            t = t + dt
            n = n + 1

    # counters left open at the end
    if tctponded > tctpmax:
        tctpmax = tctponded

    # totals
    DSSW1 = (theta_RZ - theta_init[0]) * thick[0] / 100 * A_perv
    DSSW2 = (theta_TZ - theta_init[1]) * thick[1] / 100 * A_perv
    DSSW3 = (theta_CZ - theta_init[2]) * thick[2] / 100 * A_perv
    DSSW = DSSW1 + DSSW2 + DSSW3
    unitSM = DSSW / A_perv
    Vr = V_inf - V_et - DSSW - V_ud
    V_rech = perc3_sum / 100 * A_perv * dt
    unitgwr = 0.5 * (V_rech + Vr) / A_perv
    unitet = V_et / A_perv
    unitron = V_inp / A_perv
    unitroff = V_roff / A_perv
    unitud = V_ud / A_perv
    area = Arg + TribA
    Drunon = 100 * Arg * unitron / area
    Drunoff = 100 * Arg * unitroff / area
    Drecharge = 100 * Arg * unitgwr / area
    Devap = 100 * Arg * unitet / area
    Dudrain = 100 * Arg * unitud / area
    Dstore = 100 * Arg * unitSM / area
    return [Dprecip, Dimp, Dperv, Drunon, Drunoff, Devap, Drecharge, Dudrain,
            Dstore, tctpmax, tstponded, float(inot)]


def pondara_us(nprecip, Sd, avet, rundays, dmin, Srz, St, Rsoil, Ssoil, Nsoil,
               Krz, Kst, Kcz, Urate, CN, EIA, Arg, TribA, soils):
    """The US customary twin: lengths in inches, Arg in ft2, TribA in acres."""
    C3 = 0.39370078740157477
    B1 = 0.09290304
    B2 = 4046.8564223999997
    B3 = 2.54
    avet = avet * B3
    dmin = dmin * B3
    Srz = Srz * B3
    St = St * B3
    Krz = Krz * B3
    Kst = Kst * B3
    Kcz = Kcz * B3
    Urate = Urate * B3
    Arg = Arg * B1
    TribA = TribA * B2
    res = pondara(nprecip, Sd, avet, rundays, dmin, Srz, St, Rsoil, Ssoil, Nsoil,
                  Krz, Kst, Kcz, Urate, CN, EIA, Arg, TribA, soils,
                  pi=3.141592654)
    for i in range(9):
        res[i] = res[i] * C3
    return res


# --- batch driver ------------------------------------------------------------

HEADER = ("Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t "
          "Runoff\t Evap\t Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n")
ROW_FORMAT = "\t ".join(["%6.3f"] * 17 + ["%6.0f"]) + "\n"


def run_batch(workdir, input_stem, unit, dump=None):
    """Returns (summary rows of 18 numbers, run stems)."""
    fileext = ".txt"
    Sd = 0.35
    varfile = os.path.join(workdir, input_stem.rstrip(" ") + fileext)
    Rsoilnumber, Ssoilnumber, Krz, Kst = 2.0, 1.0, 10.0, 15.0
    runs_value = read_numeric_range(varfile, 0, 0, 0, 0)[0][0]
    runs = int(runs_value)
    if runs != runs_value or runs < 1:
        raise ModelInputError("run count %r is not a whole number >= 1" % runs_value)
    VarMtrx = read_numeric_range(varfile, 2, 1, runs + 1, 11)
    FileMtrx = read_string_list(varfile, 12 * runs + 24)
    soils = read_numeric_range(os.path.join(workdir, "soilsQAV.txt"), 0, 1, 10, 4)
    rows = []
    stems = []
    for i in range(1, runs + 1):
        stem = FileMtrx[12 * i + 12 - 1]
        stems.append(stem)
        p = VarMtrx[i - 1]
        rundays, avet = p[0], p[1]
        time = rundays * 24 * 60
        stime = time / 60
        infile = os.path.join(workdir, stem.rstrip(" ") + fileext)
        nprecip = read_numeric_range(infile, 1, 0, int(math.ceil(stime)) + 1, 2)
        if unit == 1:
            for row in nprecip:
                row[1] = row[1] / 10
                row[2] = row[2] / 10
            C2, C1 = 1.0, 1.0
        else:
            for row in nprecip:
                row[1] = row[1] * 2.54
                row[2] = row[2] * 2.54
            C2, C1 = 0.0002471027206009538, 10.76
        dmin, Srz, St, Nsoil, Kcz, Urate, CN, EIA, Rd = p[2:11]
        TribA = C2 * 1000
        Arg = Rd / 100 * 1000 * C1
        model = pondara if unit == 1 else pondara_us
        res = model(nprecip, Sd, avet, rundays, dmin, Srz, St, Rsoilnumber,
                    Ssoilnumber, Nsoil, Krz, Kst, Kcz, Urate, CN, EIA, Arg, TribA,
                    soils)
        if dump is not None:
            dump.write("run %d %s: %s\n" % (i, stem, " ".join("%.17g" % v for v in res)))
        (Dprecip, _Dimp, _Dperv, Drunon, Drunoff, Devap, Drecharge, Dudrain,
         _Dstore, maxpond, _tstponded, inot) = res
        StayDpth = Dprecip - Drunoff - Dudrain
        rows.append([dmin, Srz, St, Nsoil, Kcz, Urate, CN, EIA, Rd, Dprecip, Drunon,
                     Drunoff, Devap, Drecharge, Dudrain, StayDpth, maxpond, inot])
    return rows, stems


def summary_text(rows, stems):
    out = [HEADER]
    for r in rows:
        out.append(ROW_FORMAT % tuple(r))
    out.append("\nFiles\n")
    width = max(len(s) for s in stems)
    out.append("%10s \n" % "".join(s.ljust(width) for s in stems))
    return "".join(out)


def self_check():
    """Compares the O(m) storm marking with the literal window walk."""
    import random
    rng = random.Random(20240601)
    for trial in range(300):
        m = rng.randint(30, 400)
        p_wet = rng.choice([0.01, 0.03, 0.1, 0.3])
        rate = [rng.random() if rng.random() < p_wet else 0.0 for _ in range(m)]
        if trial % 7 == 0:
            rate[-1] = 1.0
        if trial % 5 == 0:
            rate[0] = 0.5
        for G in (24, 96):
            if m < G - 1:
                continue
            lit = stormcheck_flags_literal(rate, G)
            if not any(lit):
                continue
            if stormcheck_flags(rate, G) != lit:
                print("storm marking differs: G=%d rate=%r" % (G, rate))
                return 1
    print("storm marking: O(m) form agrees with the window walk")
    return 0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--workdir", default=".")
    ap.add_argument("--input")
    ap.add_argument("--output")
    ap.add_argument("--units", choices=["si", "us"], default="si")
    ap.add_argument("--dump", action="store_true",
                    help="print the twelve model results of each run with %%.17g")
    ap.add_argument("--self-check", action="store_true",
                    help="check the fast storm marking against the literal one")
    args = ap.parse_args(argv)
    if args.self_check:
        return self_check()
    if not args.input or not args.output:
        ap.error("--input and --output are required")
    unit = 1 if args.units == "si" else 2
    try:
        rows, stems = run_batch(args.workdir, args.input, unit,
                                dump=sys.stdout if args.dump else None)
    except ModelInputError as e:
        print("pondara_reference: %s" % e, file=sys.stderr)
        return 1
    text = summary_text(rows, stems)
    with open(args.output, "w", newline="\n") as fh:
        fh.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
