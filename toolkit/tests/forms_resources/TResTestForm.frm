object ResTestForm: TResTestForm
  Left = 30
  Top = 40
  ClientWidth = 400
  ClientHeight = 300
  Caption = 'From the resource'
  BorderStyle = bsDialog
  KeyPreview = True
  PixelsPerInch = 192
  object Box: TKeyBox
    Left = 20
    Top = 40
    Width = 100
    Height = 60
  end
  object Corner: TKeyBox
    Left = 160
    Top = 120
    Width = 200
    Height = 120
    Anchors = [akRight, akBottom]
  end
end
